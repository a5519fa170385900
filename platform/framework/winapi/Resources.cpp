/*
 * Keeps a mutex-guarded, ordered list of registered ResourceSets and answers lookups by scanning a
 * copy of it, first added first searched. Dialog templates and strings match by number only.
 * Bitmaps and icons match by number, by case-insensitive name, or by a "#number" string.
 */
#include "platform/framework/winapi/Resources.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <strings.h>
#include <vector>

namespace qvpn {
namespace {

std::mutex g_mutex;
std::vector<const ResourceSet*>& Sets() {
    // A function-local static is built on first use, so sets can be added from other static
    // initializers.
    static std::vector<const ResourceSet*> sets;
    return sets;
}
// Lookups walk this copy, so the lock is not held while scanning.
std::vector<const ResourceSet*> Snapshot() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return Sets();
}

const ImageResource* FindImage(LPCSTR name, bool icon) {
    for (const ResourceSet* set : Snapshot()) {
        const ImageResource* list = icon ? set->icons : set->bitmaps;
        size_t count = icon ? set->iconCount : set->bitmapCount;
        for (size_t i = 0; i < count; ++i) {
            const ImageResource& r = list[i];
            if (IS_INTRESOURCE(name)) {
                // An id of 0 marks a name-only image and never matches a number.
                if (r.id != 0 && r.id == static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name)))
                    return &r;
            } else if (name && r.name && strcasecmp(r.name, name) == 0) {
                return &r;
            } else if (name && name[0] == '#' && r.id != 0 && static_cast<UINT>(atoi(name + 1)) == r.id) {
                return &r;
            }
        }
    }
    return nullptr;
}

} // namespace

void AddResourceSet(const ResourceSet* set) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto& sets = Sets();
    // A set already in the list is not added a second time.
    if (std::find(sets.begin(), sets.end(), set) == sets.end())
        sets.push_back(set);
}

void RemoveResourceSet(const ResourceSet* set) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto& sets = Sets();
    sets.erase(std::remove(sets.begin(), sets.end(), set), sets.end());
}

const DialogTemplate* FindDialogTemplate(UINT id) {
    for (const ResourceSet* set : Snapshot())
        for (size_t i = 0; i < set->dialogCount; ++i)
            if (set->dialogs[i].id == id)
                return &set->dialogs[i];
    return nullptr;
}

const ImageResource* FindBitmapResource(LPCSTR name) {
    return FindImage(name, false);
}

const ImageResource* FindIconResource(LPCSTR name) {
    return FindImage(name, true);
}

const char* FindStringResource(UINT id) {
    for (const ResourceSet* set : Snapshot())
        for (size_t i = 0; i < set->stringCount; ++i)
            if (set->strings[i].id == id)
                return set->strings[i].text;
    return nullptr;
}

} // namespace qvpn
