// Any answer gives an e-log document that is well-formed XML 1.0, "No Data", or a clean error: a parse
// error for text that is not XML, a convert error for a row whose date or time cannot be read.
#include "hos/DorvelQuarrowToVantrellXml.h"
#include "tests/fuzz/FuzzCheck.h"

#include <pugixml.hpp>

#include <cstdint>
#include <string>

namespace {

// The characters XML 1.0 allows, raw or as a character reference.
bool XmlChar(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Empty when the text is well-formed UTF-8 of allowed characters whose character references name allowed
// characters too; otherwise what is wrong and where.
std::string ForbiddenCharacter(const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char b = s[i];
        size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > n) return "ill-formed UTF-8 at byte " + std::to_string(i);
        uint32_t c = len == 1 ? b : b & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return "ill-formed UTF-8 at byte " + std::to_string(i);
            c = (c << 6) | (s[i + k] & 0x3F);
        }
        static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[len] || (c >= 0xD800 && c <= 0xDFFF)) return "ill-formed UTF-8 at byte " + std::to_string(i);
        if (!XmlChar(c)) return "the code point " + std::to_string(c) + " at byte " + std::to_string(i);
        if (b == '&' && i + 2 < n && s[i + 1] == '#') {
            const bool hex = s[i + 2] == 'x';
            const size_t end = text.find(';', i);
            const std::string digits = text.substr(i + (hex ? 3 : 2), end - i - (hex ? 3 : 2));
            const unsigned long ref = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
            if (end == std::string::npos || digits.size() > 8 || !XmlChar(static_cast<uint32_t>(ref)))
                return "character reference " + text.substr(i, 12) + " at byte " + std::to_string(i);
        }
        i += len;
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string answer(reinterpret_cast<const char*>(data), size);
    std::string document;
    try {
        TDorvelQuarrowToVantrellXml converter;
        document = converter.Convert({answer});
    } catch (const EXmlParseError&) {
        return 0;
    } catch (const rtl::EConvertError&) {
        return 0;
    }
    if (document == "No Data") return 0;
    const std::string wrong = ForbiddenCharacter(document);
    if (!wrong.empty()) Fail("the e-log document holds " + wrong + ":\n" + document);
    pugi::xml_document parsed;
    const pugi::xml_parse_result result = parsed.load_buffer(document.data(), document.size());
    if (!result) Fail(std::string("the e-log document does not parse: ") + result.description() + "\n" + document);
    if (std::string(parsed.document_element().name()) != "Vantrell_eLogs") Fail("the e-log document's root");
    return 0;
}
