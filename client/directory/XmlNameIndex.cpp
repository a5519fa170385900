/*
 * Maps the names of open start tags to their places in a stack, for EndElement's search for a
 * stray end tag. Push hashes a tag's name and registers a key for each hash and length pair in an
 * open-addressing table that only grows. It then links the tag onto that key's chain. Pop unlinks
 * the newest tag's links in reverse, restoring each chain's top. Find hashes the wanted name,
 * follows its chain from the newest tag and confirms candidates with XmlNameMatches, so it returns
 * the innermost open tag of that name.
 */
#include "client/directory/XmlNameIndex.h"

#include "client/directory/XmlScanner.h"

#include <random>

namespace {

// Polynomial hashing modulo 2^61 - 1 with a base drawn at random once per process: whoever writes
// the document cannot aim names at one slot.
const uint64_t kPrime = (uint64_t(1) << 61) - 1;

uint64_t MulMod(uint64_t a, uint64_t b) {
    unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    // Since 2^61 is 1 modulo the prime, adding the low 61 bits to the rest reduces the product;
    // for inputs below the prime the sum stays under twice it, so one subtraction finishes.
    uint64_t r = static_cast<uint64_t>(product & kPrime) + static_cast<uint64_t>(product >> 61);
    return r >= kPrime ? r - kPrime : r;
}

uint64_t Base() {
    static const uint64_t base = [] {
        std::random_device device;
        uint64_t value = (static_cast<uint64_t>(device()) << 32) ^ device();
        // The base lies from 256 up to the prime minus 257.
        return value % (kPrime - 512) + 256;
    }();
    return base;
}

uint64_t Step(uint64_t hash, char c, uint64_t base) {
    // Adding the byte plus one keeps a zero byte from leaving the hash unchanged.
    uint64_t next = MulMod(hash, base) + static_cast<unsigned char>(c) + 1;
    return next >= kPrime ? next - kPrime : next;
}

bool EndsAName(char c) {
    return c == '=' || c == '[' || c == ']' || c == ' ' || c == '/';
}

size_t SlotOf(uint64_t hash, int32_t length, size_t mask) {
    // The length is mixed in, so equal hashes of different lengths spread apart; the slot count is
    // a power of two, hence the mask.
    return static_cast<size_t>((hash ^ (static_cast<uint64_t>(length) * 0x9E3779B97F4A7C15ull)) >> 7) & mask;
}

} // namespace

void XmlNameIndex::Reset(const char* doc) {
    m_doc = doc;
    m_tags.clear();
    m_links.clear();
    m_keys.clear();
    m_slots.clear();
}

void XmlNameIndex::Rehash(size_t slots) {
    // Every key is placed again in the larger table.
    m_slots.assign(slots, -1);
    for (size_t k = 0; k < m_keys.size(); ++k)
        Place(static_cast<int32_t>(k));
}

void XmlNameIndex::Place(int32_t key) {
    size_t mask = m_slots.size() - 1;
    const Key& k = m_keys[static_cast<size_t>(key)];
    size_t slot = SlotOf(k.hash, k.length, mask);
    // Linear probing; the table is never more than half full, so a free slot exists.
    while (m_slots[slot] >= 0)
        slot = (slot + 1) & mask;
    m_slots[slot] = key;
}

int32_t XmlNameIndex::FindKey(uint64_t hash, int32_t length) const {
    if (m_slots.empty())
        return -1;
    size_t mask = m_slots.size() - 1;
    for (size_t slot = SlotOf(hash, length, mask); m_slots[slot] >= 0; slot = (slot + 1) & mask) {
        const Key& key = m_keys[static_cast<size_t>(m_slots[slot])];
        if (key.hash == hash && key.length == length)
            return m_slots[slot];
    }
    return -1;
}

int32_t XmlNameIndex::AddKey(uint64_t hash, int32_t length) {
    int32_t found = FindKey(hash, length);
    if (found >= 0)
        return found;
    m_keys.push_back(Key{hash, length, -1});
    // The table doubles past half load, starting at 64 slots.
    if (m_keys.size() * 2 > m_slots.size())
        Rehash(m_slots.empty() ? 64 : m_slots.size() * 2);
    else
        Place(static_cast<int32_t>(m_keys.size() - 1));
    return static_cast<int32_t>(m_keys.size() - 1);
}

void XmlNameIndex::Push(int nameStart, int nameLength) {
    int32_t tag = static_cast<int32_t>(m_tags.size());
    m_tags.push_back(Tag{nameStart, nameLength, static_cast<int32_t>(m_links.size())});
    const char* name = m_doc + nameStart;
    uint64_t base = Base();
    uint64_t hash = 0;
    for (int i = 0;; ++i) {
        // Each prefix ending before one of these bytes gets a link, as does the whole name: a name
        // "a b" of length 3 is linked under the keys for "a" and for "a b".
        if (i == nameLength || EndsAName(name[i])) {
            int32_t key = AddKey(hash, i);
            m_links.push_back(Link{key, m_keys[static_cast<size_t>(key)].top, tag});
            // The key's top now names this link, and the old top is kept in the link's below
            // field.
            m_keys[static_cast<size_t>(key)].top = static_cast<int32_t>(m_links.size() - 1);
        }
        if (i == nameLength)
            break;
        hash = Step(hash, name[i], base);
    }
}

void XmlNameIndex::Reserve(int tags) {
    size_t wanted = static_cast<size_t>(tags);
    if (wanted > m_tags.capacity()) {
        // Geometric, or a tag more each time would copy them all each time.
        wanted = wanted > 2 * m_tags.capacity() ? wanted : 2 * m_tags.capacity();
        m_tags.reserve(wanted);
        m_links.reserve(wanted);
    }
}

void XmlNameIndex::Pop() {
    if (m_tags.empty())
        return;
    size_t first = static_cast<size_t>(m_tags.back().firstLink);
    // Links are undone newest first, so each key's top falls back to the tag pushed before.
    for (size_t i = m_links.size(); i > first; --i) {
        const Link& link = m_links[i - 1];
        m_keys[static_cast<size_t>(link.key)].top = link.below;
    }
    m_links.resize(first);
    m_tags.pop_back();
}

int XmlNameIndex::Find(const char* name, int nameLength) const {
    uint64_t base = Base();
    uint64_t hash = 0;
    for (int i = 0; i < nameLength; ++i)
        hash = Step(hash, name[i], base);
    int32_t key = FindKey(hash, nameLength);
    if (key < 0)
        return -1;
    // Names that share a hash share a chain; the check keeps the answer exact all the same.
    for (int32_t link = m_keys[static_cast<size_t>(key)].top; link >= 0;
         link = m_links[static_cast<size_t>(link)].below) {
        const Tag& tag = m_tags[static_cast<size_t>(m_links[static_cast<size_t>(link)].tag)];
        if (XmlNameMatches(name, nameLength, m_doc + tag.nameStart, tag.nameLength))
            return m_links[static_cast<size_t>(link)].tag;
    }
    return -1;
}
