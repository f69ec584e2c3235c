/*
 * Turns kit parameter values into JSON text and reads them back from that text or from an XML
 * preset. kitFromText first fills values with the defaults and then picks a reader by the first
 * character, so whatever the file leaves out keeps its default. Each reader returns an error text,
 * empty on success, and finishes its checks before it changes values. kitToText writes the members
 * that readKit looks for, so the two must change together.
 */
#include "KitFile.h"

#include "XmlText.h"

#include "FileHeader.h"
#include "JsonText.h"
#include "KitName.h"
#include "KitParameters.h"
#include "NumberText.h"
#include "ProductIdentity.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace halden {

namespace {

constexpr char kKitFormat[] = "halden-kit";

// A text as a JSON string. Quote, backslash and control characters are
// escaped; everything else, characters beyond ASCII included, is written as
// it is (UTF-8 once the text is encoded).
juce::String jsonString(const juce::String& text) {
    juce::String out("\"");
    for (auto p = text.getCharPointer(); !p.isEmpty();) {
        const auto c = p.getAndAdvance();
        switch (c) {
        case '"': out << "\\\""; break;
        case '\\': out << "\\\\"; break;
        case '\b': out << "\\b"; break;
        case '\f': out << "\\f"; break;
        case '\n': out << "\\n"; break;
        case '\r': out << "\\r"; break;
        case '\t': out << "\\t"; break;
        default:
            if (c < 32)
                out << "\\u" << juce::String::toHexString(static_cast<int>(c)).paddedLeft('0', 4);
            else
                out += c;
        }
    }
    return out + "\"";
}

// The "version" member as an integer, whatever its JSON type; missing is 0.
double versionNumber(const juce::var& version) {
    // The fraction is cut off, so 1.9 still counts as version 1. A version given as the string "2"
    // counts as 2.
    if (version.isDouble())
        return std::trunc(static_cast<double>(version));
    if (version.isInt() || version.isInt64())
        return static_cast<double>(static_cast<juce::int64>(version));
    return static_cast<double>(version.toString().getLargeIntValue());
}

// Booleans and numeric strings are left out on purpose of the test, since a var would convert them
// to a double without complaint.
bool isJsonNumber(const juce::var& v) { return v.isInt() || v.isInt64() || v.isDouble(); }

juce::String readPreset(const KitParameters& parameters, const juce::String& text, std::vector<float>& values) {
    const auto root = parseXmlText(text);
    if (root == nullptr || root->getTagName() != kHeaderTag || root->getStringAttribute("kind") != kPresetKind)
        return "Not a kit file";
    const auto product = root->getStringAttribute("product");
    if (product != kProductName)
        return "This preset is for " + product + ", not " + kProductName;
    const auto* state = firstChildElement(*root);
    if (state == nullptr)
        return "Damaged preset";

    // Values go into a copy, so a preset that turns out to hold no usable parameter leaves the
    // caller's defaults untouched.
    auto read = values;
    int counted = 0;
    for (const auto* param : state->getChildIterator()) {
        if (param->getTagName() != "PARAM")
            continue;
        const double value = readNumber(param->getStringAttribute("value"));
        if (parameters.store(read, parameters.indexOf(param->getStringAttribute("id")), value))
            ++counted;
    }
    if (counted == 0)
        return "Damaged preset";
    values = std::move(read);
    return {};
}

juce::String readKit(const KitParameters& parameters, const juce::String& text, std::vector<float>& values,
                     juce::String& name) {
    const auto document = parseJsonText(text).value_or(juce::var());
    auto* kit = document.getDynamicObject();
    if (kit == nullptr || kit->getProperty("format").toString() != kKitFormat)
        return "Not a kit file";
    if (const auto product = kit->getProperty("product").toString(); product != kProductName)
        return "This kit is for " + (product.isEmpty() ? juce::String("another machine") : product) + ", not " +
               kProductName;
    // Checked before "params", so a newer kit that arranges its parameters differently is reported
    // as newer and not as damaged.
    if (versionNumber(kit->getProperty("version")) > kKitFormatVersion)
        return juce::String("Made by a newer ") + kProductName;
    auto* params = kit->getProperty("params").getDynamicObject();
    if (params == nullptr)
        return "Damaged kit";

    // From here on nothing can fail, so values is written directly. A member that is no number is
    // skipped. Unlike a preset, a kit in which no parameter is usable still loads, with the
    // defaults.
    for (const auto& [id, value] : params->getProperties())
        if (isJsonNumber(value))
            parameters.store(values, parameters.indexOf(id.toString()), static_cast<double>(value));

    // A missing name, or one that sanitises to nothing, leaves the name the caller passed in.
    if (const auto kitName = sanitiseKitName(kit->getProperty("name").toString()); kitName.isNotEmpty())
        name = kitName;
    return {};
}

} // namespace

juce::String kitToText(const KitHost& host, const juce::String& name, const std::vector<float>& values) {
    const auto ids = host.kitParameterIds();
    juce::String text;
    text << "{\n  \"format\": \"" << kKitFormat << "\",\n  \"version\": " << kKitFormatVersion;
    text << ",\n  \"product\": " << jsonString(kProductName);
    text << ",\n  \"name\": " << jsonString(sanitiseKitName(name));
    text << ",\n  \"params\": {";
    // IDs and values are paired by position; the surplus of the longer list is not written.
    const auto count = std::min(static_cast<size_t>(ids.size()), values.size());
    for (size_t i = 0; i < count; ++i)
        text << (i == 0 ? "\n    " : ",\n    ") << jsonString(ids[static_cast<int>(i)]) << ": "
             << kitNumberText(values[i]);
    text << "\n  }\n}\n";
    return text;
}

juce::String kitFromText(KitHost& host, const juce::String& text, std::vector<float>& values, juce::String& name) {
    const KitParameters parameters(host);
    values = parameters.defaults();
    const auto trimmed = text.trimStart();
    // Leading white space does not affect the choice. Any text that does not start with a brace,
    // empty text included, goes to the preset reader.
    if (!trimmed.startsWithChar('{'))
        return readPreset(parameters, trimmed, values);
    return readKit(parameters, trimmed, values, name);
}

} // namespace halden
