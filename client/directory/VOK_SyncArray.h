#pragma once
// VOK_SyncArray: the growable array that holds the server list. It carries no lock: one thread
// fills it once and reads it afterwards.

#include <vector>

namespace VOK::VOK_Util {

template <typename T>
class VOK_SyncArrayBase {
public:
    VOK_SyncArrayBase() = default;
    virtual ~VOK_SyncArrayBase() = default;

protected:
    std::vector<T> m_array;
};

template <typename T>
class VOK_SyncArray : public VOK_SyncArrayBase<T> {
public:
    VOK_SyncArray() = default;
    ~VOK_SyncArray() override { RemoveAll(); }
    VOK_SyncArray(const VOK_SyncArray&) = delete;
    VOK_SyncArray& operator=(const VOK_SyncArray&) = delete;

    // Appends a copy; false, leaving the array as it was, when copying or growing fails.
    bool Add(T item) {
        try {
            this->m_array.push_back(std::move(item));
            return true;
        } catch (...) {
            return false;
        }
    }

    int GetCount() const { return static_cast<int>(this->m_array.size()); }

    // The element at `index`; an index out of range (-1 too) gives the first one, an empty array null.
    T* GetAt(unsigned int index) {
        if (this->m_array.empty())
            return nullptr;
        return &this->m_array[index < this->m_array.size() ? index : 0];
    }

    bool RemoveAll() {
        try {
            this->m_array.clear();
            return true;
        } catch (...) {
            return false;
        }
    }
};

} // namespace VOK::VOK_Util
