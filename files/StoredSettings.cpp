/*
 * Holds settings in memory and writes the whole set to its file on each change. A failed write
 * leaves the saved flag false, so the next change or saveIfNeeded call tries again.
 */
#include "StoredSettings.h"

#include "FileReplace.h"

namespace halden {

StoredSettings::StoredSettings(juce::File file) : file_(std::move(file)) {
    juce::PropertiesFile::Options options;
    options.millisecondsBeforeSaving = -1;
    // Copying the stored values in calls propertyChanged, which would write the file back while it
    // is still loading.
    const juce::ScopedValueSetter<bool> loading(loading_, true);
    // The framework's reader, which writes nothing back when nothing changed.
    const juce::PropertiesFile stored(file_, options);
    addAllPropertiesFrom(stored);
}

bool StoredSettings::saveIfNeeded() {
    if (!saved_)
        saved_ = writeSettingsFile(file_, *this);
    return saved_;
}

void StoredSettings::propertyChanged() {
    if (loading_)
        return;
    saved_ = false;
    saveIfNeeded();
}

bool writeSettingsFile(const juce::File& file, const juce::PropertySet& values) {
    const auto xml = values.createXml("PROPERTIES")->toString();
    return file.getParentDirectory().createDirectory().wasOk() &&
           replaceFileContent(file, juce::MemoryBlock(xml.toRawUTF8(), xml.getNumBytesAsUTF8()));
}

} // namespace halden
