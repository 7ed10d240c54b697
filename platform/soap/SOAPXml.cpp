#include "platform/soap/SOAPXml.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <new>
#include <pugixml.hpp>

#include "platform/soap/SOAPErrors.h"

namespace soap {
namespace {

thread_local TXmlTreeBudget* GTreeBudget = nullptr;

// pugixml's memory comes through operator new like the rest of the program's, and from the budget of the tree
// being read on this thread, if there is one.
void* TreeAllocate(std::size_t size) {
    if (GTreeBudget && !GTreeBudget->Take(size)) return nullptr;
    return ::operator new(size, std::nothrow);
}
void TreeDeallocate(void* p) { ::operator delete(p); }

// Set before main, while no tree exists yet: memory must go back to the functions it came from.
[[maybe_unused]] const bool GTreeMemorySet = [] {
    pugi::set_memory_management_functions(TreeAllocate, TreeDeallocate);
    return true;
}();

// The trees of answers and faults may take twice their text, with the result; a WSDL's, dense in attributes by
// nature, three times.
constexpr std::size_t AnswerTreeFactor = 2;
constexpr std::size_t WSDLTreeFactor = 3;

std::string LocalName(const pugi::xml_node& node) {
    std::string name = node.name();
    auto colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

// Resolves the element's prefix through the xmlns declarations in scope.
std::string NamespaceURI(const pugi::xml_node& node) {
    std::string name = node.name();
    auto colon = name.find(':');
    std::string prefix = colon == std::string::npos ? std::string() : name.substr(0, colon);
    if (prefix == "xml") return "http://www.w3.org/XML/1998/namespace";
    std::string attr = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
    for (auto n = node; n && n.type() == pugi::node_element; n = n.parent())
        if (auto a = n.attribute(attr.c_str())) return a.value();
    return {};
}

bool Is(const pugi::xml_node& node, const std::string& ns, const std::string& local) {
    return node.type() == pugi::node_element && LocalName(node) == local && NamespaceURI(node) == ns;
}

// The element's attribute with the given namespace and local name.
pugi::xml_attribute AttributeNS(const pugi::xml_node& node, const std::string& ns, const std::string& local) {
    for (auto a : node.attributes()) {
        std::string name = a.name();
        auto colon = name.find(':');
        if (colon == std::string::npos || name.compare(colon + 1, std::string::npos, local) != 0) continue;
        std::string prefix = name.substr(0, colon);
        if (prefix == "xmlns") continue;
        for (auto n = node; n && n.type() == pugi::node_element; n = n.parent())
            if (auto decl = n.attribute(("xmlns:" + prefix).c_str())) {
                if (ns == decl.value()) return a;
                break;
            }
    }
    return {};
}

// A child element in the service namespace; unqualified children are accepted too, for services whose schema
// leaves local elements unqualified.
pugi::xml_node ChildIn(const pugi::xml_node& parent, const std::string& ns, const std::string& local) {
    for (auto c : parent.children())
        if (c.type() == pugi::node_element && LocalName(c) == local) {
            auto cns = NamespaceURI(c);
            if (cns == ns || cns.empty()) return c;
        }
    return {};
}

pugi::xml_node FirstElement(const pugi::xml_node& parent) {
    for (auto c : parent.children())
        if (c.type() == pugi::node_element) return c;
    return {};
}

// All character data of an element, CDATA sections included.
std::string TextOf(const pugi::xml_node& node) {
    std::string text;
    for (auto c : node.children())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) text += c.value();
    return text;
}

bool IsNil(const pugi::xml_node& node) {
    std::string v = AttributeNS(node, XMLSchemaInstanceNamespace, "nil").value();
    return v == "true" || v == "1";
}

std::string Trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Reads the text in place within the budget; a tree that outgrows it is refused. The result tells whether the
// text is well-formed.
pugi::xml_parse_result LoadInPlace(pugi::xml_document& doc, std::string& xml, TXmlTreeBudget& budget) {
    auto result = doc.load_buffer_inplace(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (budget.Exhausted()) throw EXmlTooManyElements(TooManyElementsMessage);
    return result;
}

// As LoadInPlace; text that is not well-formed raises ESOAPError.
void Load(pugi::xml_document& doc, std::string& xml, TXmlTreeBudget& budget, const std::string& what) {
    auto result = LoadInPlace(doc, xml, budget);
    if (!result)
        throw ESOAPError(what + " is not well-formed XML: " + result.description() + " at offset " +
                         std::to_string(result.offset));
}

pugi::xml_node EnvelopeBody(const pugi::xml_document& doc) {
    auto envelope = doc.document_element();
    if (!Is(envelope, SOAPEnvelopeNamespace, "Envelope")) return {};
    for (auto c : envelope.children())
        if (Is(c, SOAPEnvelopeNamespace, "Body")) return c;
    return {};
}

// SOAP 1.1 fault children are unqualified; some services qualify them, so only the local name counts.
std::string FaultPart(const pugi::xml_node& fault, const char* local) {
    for (auto c : fault.children())
        if (c.type() == pugi::node_element && LocalName(c) == local) {
            if (std::string(local) != "detail") return Trim(TextOf(c));
            std::string text;
            for (auto d : c.select_nodes(".//text()")) text += d.node().value();
            return Trim(text);
        }
    return {};
}

// A fault without text still becomes a message the user can read.
[[noreturn]] void RaiseFault(const pugi::xml_node& fault) {
    std::string code = FaultPart(fault, "faultcode");
    std::string text = FaultPart(fault, "faultstring");
    if (text.empty())
        text = code.empty() ? "SOAP fault without a message" : "SOAP fault " + code + " without a message";
    throw ERemotableException(std::move(text), std::move(code), FaultPart(fault, "faultactor"),
                              FaultPart(fault, "detail"));
}

std::string ItemNameOf(const std::string& name) { return name.empty() ? "item" : name; }

void WriteValue(std::string& out, const TParamInfo& p, const TSOAPValue& v) {
    const std::string& tag = p.WireName();
    auto mismatch = [&] { return ESOAPError("Parameter " + p.Name + " has a value of the wrong kind"); };
    out += "<" + tag + ">";
    switch (p.Kind) {
    case TSOAPKind::Boolean:
        if (!std::holds_alternative<bool>(v)) throw mismatch();
        out += std::get<bool>(v) ? "true" : "false";
        break;
    case TSOAPKind::Integer:
        if (!std::holds_alternative<std::int32_t>(v)) throw mismatch();
        out += std::to_string(std::get<std::int32_t>(v));
        break;
    case TSOAPKind::String:
        if (!std::holds_alternative<std::string>(v)) throw mismatch();
        out += XmlEscape(std::get<std::string>(v));
        break;
    case TSOAPKind::DateTime:
        if (!std::holds_alternative<TXSDateTime>(v)) throw mismatch();
        out += DateTimeToXSDateTime(std::get<TXSDateTime>(v).Value);
        break;
    case TSOAPKind::IntArray: {
        if (!std::holds_alternative<std::vector<std::int32_t>>(v)) throw mismatch();
        std::string item = ItemNameOf(p.ItemName);
        for (auto i : std::get<std::vector<std::int32_t>>(v))
            out += "<" + item + ">" + std::to_string(i) + "</" + item + ">";
        break;
    }
    case TSOAPKind::StringArray: {
        if (!std::holds_alternative<std::vector<std::string>>(v)) throw mismatch();
        std::string item = ItemNameOf(p.ItemName);
        for (const auto& s : std::get<std::vector<std::string>>(v))
            out += "<" + item + ">" + XmlEscape(s) + "</" + item + ">";
        break;
    }
    case TSOAPKind::None: throw mismatch();
    }
    out += "</" + tag + ">";
}

TSOAPValue EmptyValue(TSOAPKind kind) {
    switch (kind) {
    case TSOAPKind::Boolean: return false;
    case TSOAPKind::Integer: return std::int32_t{0};
    case TSOAPKind::String: return std::string();
    case TSOAPKind::DateTime: return TXSDateTime{};
    case TSOAPKind::IntArray: return std::vector<std::int32_t>();
    case TSOAPKind::StringArray: return std::vector<std::string>();
    case TSOAPKind::None: break;
    }
    return std::monostate{};
}

std::int32_t ParseInt(const std::string& raw, const std::string& where) {
    std::string text = Trim(raw);
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    std::int32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        throw ESOAPError("'" + raw + "' is not a valid integer value in " + where);
    return value;
}

}  // namespace

std::size_t XmlTreeBudget(std::size_t textSize, std::size_t factor) {
    const std::size_t most = static_cast<std::size_t>(-1);
    const std::size_t bytes = textSize > most / factor ? most : textSize * factor;
    return bytes < MinXmlTreeBudget ? MinXmlTreeBudget : bytes;
}

TXmlTreeBudget::TXmlTreeBudget(std::size_t bytes) : FLeft(bytes), FOuter(GTreeBudget) { GTreeBudget = this; }

TXmlTreeBudget::~TXmlTreeBudget() { GTreeBudget = FOuter; }

bool TXmlTreeBudget::Take(std::size_t bytes) {
    if (bytes > FLeft) {
        FExhausted = true;
        return false;
    }
    FLeft -= bytes;
    return true;
}

std::string XmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\r': out += "&#xD;"; break;
        default:
            if (c < 0x20 && c != '\t' && c != '\n') {
                char buf[8];
                std::snprintf(buf, sizeof buf, "%02X", c);
                throw ESOAPError(std::string("The character 0x") + buf + " cannot be sent in an XML message");
            }
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string BuildRequest(const TInterfaceInfo& iface, const TMethodInfo& method, const std::string& ns,
                         const std::vector<TSOAPValue>& args) {
    if (!(iface.Options & ioDocument) || !(iface.Options & ioLiteral))
        throw ESOAPError("Interface " + iface.Name + " is not registered for document/literal calls");
    if (args.size() != method.Params.size())
        throw ESOAPError("Operation " + method.Name + " takes " + std::to_string(method.Params.size()) +
                         " parameters, " + std::to_string(args.size()) + " given");
    std::string encoding = iface.WSDLEncoding.empty() ? "utf-8" : iface.WSDLEncoding;
    std::string out = "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>";
    out += "<soap:Envelope xmlns:soap=\"";
    out += SOAPEnvelopeNamespace;
    out += "\"><soap:Body><" + method.Name + " xmlns=\"" + XmlEscape(ns) + "\">";
    for (std::size_t i = 0; i < args.size(); ++i) WriteValue(out, method.Params[i], args[i]);
    out += "</" + method.Name + "></soap:Body></soap:Envelope>";
    return out;
}

void RaiseIfFault(const std::string& xml) { RaiseIfFault(std::string(xml)); }

void RaiseIfFault(std::string&& xml) {
    pugi::xml_document doc;
    {
        TXmlTreeBudget budget(XmlTreeBudget(xml.size(), AnswerTreeFactor));
        if (!LoadInPlace(doc, xml, budget)) return;
    }
    auto body = EnvelopeBody(doc);
    if (!body) return;
    auto first = FirstElement(body);
    if (Is(first, SOAPEnvelopeNamespace, "Fault")) RaiseFault(first);
}

TSOAPValue ParseResponse(const TMethodInfo& method, const std::string& ns, const std::string& xml) {
    return ParseResponse(method, ns, std::string(xml));
}

TSOAPValue ParseResponse(const TMethodInfo& method, const std::string& ns, std::string&& xml) {
    pugi::xml_document doc;
    std::size_t left = 0;  // what the result's items may take
    {
        TXmlTreeBudget budget(XmlTreeBudget(xml.size(), AnswerTreeFactor));
        Load(doc, xml, budget, "The answer to " + method.Name);
        left = budget.Left();
    }
    auto body = EnvelopeBody(doc);
    if (!body) throw ESOAPError("The answer to " + method.Name + " is not a SOAP message");
    auto wrapper = FirstElement(body);
    if (Is(wrapper, SOAPEnvelopeNamespace, "Fault")) RaiseFault(wrapper);
    if (method.ResultKind == TSOAPKind::None) return std::monostate{};
    std::string returnName = method.ReturnName.empty() ? method.Name + "Result" : method.ReturnName;
    pugi::xml_node ret = wrapper ? ChildIn(wrapper, ns, returnName) : pugi::xml_node();
    if (!ret) {
        if (method.ReturnOptional) return EmptyValue(method.ResultKind);
        throw ESOAPError("The answer to " + method.Name + " lacks the element " + returnName);
    }
    if (IsNil(ret)) return EmptyValue(method.ResultKind);
    switch (method.ResultKind) {
    case TSOAPKind::Boolean: {
        std::string text = Trim(TextOf(ret));
        if (text == "true" || text == "1") return true;
        if (text == "false" || text == "0") return false;
        throw ESOAPError("'" + text + "' is not a valid Boolean value in " + returnName);
    }
    case TSOAPKind::Integer: return ParseInt(TextOf(ret), returnName);
    case TSOAPKind::String: return TextOf(ret);
    case TSOAPKind::DateTime: return TXSDateTime{XSDateTimeToDateTime(Trim(TextOf(ret)))};
    case TSOAPKind::IntArray: {
        std::vector<std::int32_t> items;
        std::string item = ItemNameOf(method.ResultItemName);
        for (auto c : ret.children())
            if (c.type() == pugi::node_element && LocalName(c) == item)
                items.push_back(ParseInt(TextOf(c), returnName));
        return items;
    }
    case TSOAPKind::StringArray: {
        std::size_t elements = 0;
        for (auto c : ret.children()) elements += c.type() == pugi::node_element;
        if (elements > left / sizeof(std::string)) throw EXmlTooManyElements(TooManyElementsMessage);
        std::vector<std::string> items;
        items.reserve(elements);
        std::string item = ItemNameOf(method.ResultItemName);
        for (auto c : ret.children())
            if (c.type() == pugi::node_element && LocalName(c) == item) {
                auto cns = NamespaceURI(c);
                if (cns == ns || cns.empty()) items.push_back(IsNil(c) ? std::string() : TextOf(c));
            }
        return items;
    }
    case TSOAPKind::None: break;
    }
    return std::monostate{};
}

TWSDLPort ParseWSDL(const std::string& xml, const std::string& service, const std::string& port) {
    return ParseWSDL(std::string(xml), service, port);
}

TWSDLPort ParseWSDL(std::string&& xml, const std::string& service, const std::string& port) {
    pugi::xml_document doc;
    {
        TXmlTreeBudget budget(XmlTreeBudget(xml.size(), WSDLTreeFactor));
        Load(doc, xml, budget, "The WSDL");
    }
    auto defs = doc.document_element();
    if (!Is(defs, WSDLNamespace, "definitions")) throw ESOAPError("The document is not a WSDL");
    TWSDLPort result;
    result.TargetNamespace = defs.attribute("targetNamespace").value();
    for (auto s : defs.children()) {
        if (!Is(s, WSDLNamespace, "service") || service != s.attribute("name").value()) continue;
        for (auto p : s.children()) {
            if (!Is(p, WSDLNamespace, "port") || port != p.attribute("name").value()) continue;
            for (auto a : p.children())
                if (Is(a, WSDLSOAPNamespace, "address")) {
                    result.Location = a.attribute("location").value();
                    if (result.Location.empty()) throw ESOAPError("Port " + port + " of the WSDL has an empty address");
                    return result;
                }
            throw ESOAPError("Port " + port + " of the WSDL has no SOAP address");
        }
        throw ESOAPError("Service " + service + " of the WSDL has no port " + port);
    }
    throw ESOAPError("The WSDL has no service " + service);
}

std::string DateTimeToXSDateTime(rtl::TDateTime value) {
    using namespace std::chrono;
    double whole = std::trunc(value);
    double frac = std::fabs(value - whole);
    auto ms = static_cast<long long>(std::llround(frac * 86400000.0));
    if (ms >= 86400000) {  // rounding reached midnight
        ms -= 86400000;
        whole += value < 0 ? -1 : 1;
    }
    year_month_day ymd{sys_days{1899y / December / 30} + days{static_cast<long long>(whole)}};
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%03lld", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), ms / 3600000, ms / 60000 % 60,
                  ms / 1000 % 60, ms % 1000);
    return buf;
}

// Reads exactly n digits at text[pos]; false when they are not there.
static bool Digits(const std::string& text, std::size_t& pos, int n, int& value) {
    value = 0;
    for (int i = 0; i < n; ++i, ++pos) {
        if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return false;
        value = value * 10 + (text[pos] - '0');
    }
    return true;
}

static bool Expect(const std::string& text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

// YYYY-MM-DDThh:mm:ss[.s+][Z|(+|-)hh:mm], nothing before or after it; 24:00:00 is the end of the day.
rtl::TDateTime XSDateTimeToDateTime(const std::string& text) {
    using namespace std::chrono;
    auto invalid = [&] { return ESOAPError("'" + text + "' is not a valid dateTime value"); };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    std::size_t pos = 0;
    if (!Digits(text, pos, 4, y) || !Expect(text, pos, '-') || !Digits(text, pos, 2, mo) || !Expect(text, pos, '-') ||
        !Digits(text, pos, 2, d) || !Expect(text, pos, 'T') || !Digits(text, pos, 2, h) || !Expect(text, pos, ':') ||
        !Digits(text, pos, 2, mi) || !Expect(text, pos, ':') || !Digits(text, pos, 2, sec))
        throw invalid();
    double fraction = 0, scale = 0.1;
    if (pos < text.size() && text[pos] == '.') {
        std::size_t first = ++pos;
        for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, scale /= 10)
            fraction += (text[pos] - '0') * scale;
        if (pos == first) throw invalid();
    }
    if (pos < text.size() && text[pos] == 'Z') {
        ++pos;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        int zh = 0, zm = 0;
        ++pos;
        if (!Digits(text, pos, 2, zh) || !Expect(text, pos, ':') || !Digits(text, pos, 2, zm) || zh > 14 || zm > 59 ||
            (zh == 14 && zm != 0))
            throw invalid();
    }
    if (pos != text.size() || y < 1 || mi > 59 || sec > 59 || h > 24 || (h == 24 && (mi || sec || fraction > 0)))
        throw invalid();
    year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    if (mo < 1 || mo > 12 || !ymd.ok()) throw invalid();
    double days = (sys_days{ymd} - sys_days{1899y / December / 30}).count();
    double time = (h * 3600.0 + mi * 60.0 + sec + fraction) / 86400.0;
    return days >= 0 ? days + time : days - time;
}

}  // namespace soap
