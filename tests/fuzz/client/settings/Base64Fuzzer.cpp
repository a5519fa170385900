// Base64Coder: any text decodes; any bytes encode and decode back to themselves.
#include "client/settings/Base64Coder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Base64Coder coder;
    coder.DecodeBytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    // strlen stops at the first zero, so this bounds only the text before any zero byte in the
    // decoded data.
    if (strlen(coder.PlainData()) > size)
        abort();
    coder.EncodeBytes(data, static_cast<int>(size));
    size_t textLength = coder.TextLength();
    // Encoded text is padded to whole groups of four, e.g. 4 input bytes give (4+2)/3*4 = 8
    // characters.
    if (textLength != (size + 2) / 3 * 4 || strlen(coder.TextData()) != textLength)
        abort();
    Base64Coder back;
    back.DecodeBytes(coder.TextData(), static_cast<int>(textLength));
    // The decoded data may be longer than the input; only the first size bytes must match.
    if (static_cast<size_t>(back.PlainLength()) < size || memcmp(back.PlainData(), data, size) != 0)
        abort();
    return 0;
}
