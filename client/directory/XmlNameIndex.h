#pragma once
// XmlNameIndex: the open start tags of an element parse, looked up by the name of an end tag in time
// that does not grow with the number of tags open. An end tag named E closes a start tag named S when
// S is E or goes on after E with '=', '[', ']', ' ' or '/'; so each tag is kept under its whole name
// and under each prefix that ends before such a byte.

#include <cstddef>
#include <cstdint>
#include <vector>

class XmlNameIndex {
public:
    // Forgets every tag; names are read from `doc` from now on.
    void Reset(const char* doc);
    // Adds the next inner open tag, whose name is doc[nameStart, nameStart + nameLength).
    void Push(int nameStart, int nameLength);
    // Makes room for `tags` open tags at once, rather than in steps that each copy what was there.
    void Reserve(int tags);
    // Forgets the innermost tag.
    void Pop();
    int Size() const { return static_cast<int>(m_tags.size()); }
    // The position (0 outermost) of the innermost tag that an end tag of this name closes; -1 if none.
    int Find(const char* name, int nameLength) const;

private:
    struct Key {
        uint64_t hash;
        int32_t length;
        int32_t top; // the key's innermost link, -1 when no open tag has it
    };
    struct Link {
        int32_t key;
        int32_t below; // the link of the same key one tag further out, or -1
        int32_t tag;
    };
    struct Tag {
        int32_t nameStart;
        int32_t nameLength;
        int32_t firstLink;
    };

    int32_t FindKey(uint64_t hash, int32_t length) const;
    int32_t AddKey(uint64_t hash, int32_t length);
    void Rehash(size_t slots);
    void Place(int32_t key);

    const char* m_doc = nullptr;
    std::vector<Tag> m_tags;
    std::vector<Link> m_links; // in tag order, so the innermost tag's links are last
    std::vector<Key> m_keys;
    std::vector<int32_t> m_slots; // open addressing over m_keys, -1 empty
};
