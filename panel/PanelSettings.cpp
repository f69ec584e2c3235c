/*
 * Keeps the panel's preferences as one JSON text under the "ui" key of a properties file. Reading
 * goes through load, which falls back to an empty object; makeUiObject then repairs the interface
 * and skin on a copy. Changes come in through apply, which merges them over the stored object and
 * hands the result to save. Nothing is cached between calls, so a read after a save sees what the
 * file holds.
 */
#include "PanelSettings.h"

#include "JsonText.h"
#include "MappingFile.h"
#include "SettingsFileOptions.h"
#include "StoredSettings.h"
#include "UserFolders.h"

namespace halden {

namespace {

juce::PropertiesFile::Options settingsOptions() { return productSettingsOptions("UI"); }

bool isInterface(const juce::String& name) {
    return name == "full" || name == "quadraverb" || name == "kamon" || name == "hanko";
}

// A copy that can be changed without touching the object it came from.
juce::var copyObject(const juce::var& object) {
    auto* source = object.getDynamicObject();
    // Anything that is not an object becomes a new empty one, so callers can use getDynamicObject
    // on the result without a null check.
    return source != nullptr ? juce::var(source->clone().get()) : juce::var(new juce::DynamicObject());
}

} // namespace

PanelSettings::PanelSettings(bool standalone, juce::File file) : standalone_(standalone), file_(std::move(file)) {}

juce::File PanelSettings::defaultFile() { return settingsOptions().getDefaultFile(); }

juce::File PanelSettings::mappingFile() const { return file_.getSiblingFile(kMappingFileName); }

juce::var PanelSettings::load() const {
    const juce::PropertiesFile properties(file_, settingsOptions());
    const auto parsed = parseJsonText(properties.getValue("ui"));
    if (parsed && parsed->getDynamicObject() != nullptr)
        return *parsed;
    return juce::var(new juce::DynamicObject());
}

bool PanelSettings::save(const juce::var& settings) const {
    const juce::PropertiesFile stored(file_, settingsOptions());
    const auto text = juce::JSON::toString(settings, true, 15);
    // Settings that match the stored text are not written again; a missing file is always written.
    if (file_.existsAsFile() && stored.getValue("ui") == text)
        return true;
    // Written as every file of the program is written (the properties file
    // itself would write through a visible temporary file, without telling
    // when that fails).
    juce::PropertySet values;
    // The new file replaces the old one whole, so its other keys are carried over first.
    values.addAllPropertiesFrom(stored);
    values.setValue("ui", text);
    return writeSettingsFile(file_, values);
}

juce::var PanelSettings::makeUiObject() const {
    auto ui = copyObject(load());
    auto* object = ui.getDynamicObject();
    // In the plug-in, a stored "iface" of "kamon" with a "pluginIface" of "hanko" gives "iface":
    // "hanko". An absent or unknown choice becomes "full", and "radar" counts as known only while
    // the stored "radar" member is true.
    auto choice = object->getProperty(standalone_ ? "iface" : "pluginIface").toString();
    if (!isInterface(choice) && !(choice == "radar" && static_cast<bool>(object->getProperty("radar"))))
        choice = "full";
    object->setProperty("iface", choice);
    object->removeProperty("pluginIface");
    const auto skin = object->getProperty("skin");
    if (!(skin.isString() && (skin.toString() == "trinitron" || skin.toString() == "section9")))
        object->setProperty("skin", "trinitron");
    return ui;
}

bool PanelSettings::readStartLast() const {
    // A number or a text does not count as a boolean: a stored 0 reads as true, just as a missing
    // key does.
    const auto value = load().getProperty("startLast", true);
    return value.isBool() ? static_cast<bool>(value) : true;
}

std::optional<PanelSettings::StartLastChange> PanelSettings::apply(const juce::String& json) const {
    const auto parsed = parseJsonText(json);
    if (!parsed || parsed->getDynamicObject() == nullptr)
        return std::nullopt;
    auto settings = copyObject(load());
    // The merge is one level deep: a member that is itself an object replaces the stored one
    // whole, and members not named keep their values. In the plug-in, {"iface":"hanko"} changes
    // "pluginIface" and leaves the application's "iface" alone. Values are stored as given;
    // makeUiObject checks the interface and skin on reading.
    for (const auto& [name, value] : parsed->getDynamicObject()->getProperties()) {
        if (name.toString() == "iface")
            settings.getDynamicObject()->setProperty(standalone_ ? "iface" : "pluginIface", value);
        else
            settings.getDynamicObject()->setProperty(name, value);
    }
    // Must be read before the save, because readStartLast opens the file itself and would
    // otherwise report the new value twice.
    const bool before = readStartLast();
    if (!save(settings))
        return std::nullopt;
    return StartLastChange{before, readStartLast()};
}

} // namespace halden
