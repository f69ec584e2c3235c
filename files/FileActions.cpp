/*
 * Carries out the panel's file commands: run picks one by name and hands ready bytes or a decoder
 * to saveWithDialog or openWithDialog, which finish in the dialog's callback. A WAV render waits
 * twice, first for the renderer and then for the save dialog that takes its bytes. busy_ goes up
 * before each wait and comes down in the callback before the answer is given, so that answer may
 * start a new action. Callbacks share ownership of alive_, which lets a late one notice that the
 * runner is gone.
 */
#include "FileActions.h"

#include "BoundedRead.h"
#include "BpmText.h"
#include "CallArguments.h"
#include "FileNames.h"
#include "FileReplace.h"
#include "FileReply.h"
#include "MidiPatternFile.h"
#include "PresetFile.h"
#include "ProductIdentity.h"
#include "SoundFile.h"
#include "StateFile.h"

namespace halden {

namespace {

// A single pattern, because saveWithDialog takes the file's extension from the filter; the list in
// kMidiOpenFilter suits opening only.
constexpr char kMidiFilter[] = "*.mid";
constexpr char kMidiOpenFilter[] = "*.mid;*.midi";

// Every path answers through the completion; a caller without one gets nothing.
FileActions::Completion orNothing(FileActions::Completion completion) {
    return completion ? std::move(completion) : [](const juce::var&) {};
}

// The byte count leaves out the terminating zero, so an empty text becomes an empty block, which
// saveWithDialog refuses.
juce::MemoryBlock utf8Bytes(const juce::String& text) { return {text.toRawUTF8(), text.getNumBytesAsUTF8()}; }

} // namespace

FileActions::FileActions(EditorHost& host, std::shared_ptr<FileDialogs> dialogs, RememberedFolder folder)
    : host_(host), dialogs_(std::move(dialogs)), folder_(std::move(folder)) {}

FileActions::~FileActions() {
    // Both flags change before the wait: a callback that comes later finds alive_ false, and the
    // render is asked to stop before this thread blocks on it.
    alive_->store(false);
    cancel_->store(1);
    renderer_.waitForEnd();
}

void FileActions::run(const juce::Array<juce::var>& args, Completion completion) {
    completion = orNothing(std::move(completion));
    if (busy_) {
        completion(fileReply("Busy"));
        return;
    }
    const auto command = textArgument(args, 0);
    // Saves build their bytes here, before the dialog opens, so the file holds the settings of
    // this moment and not those at the time a name is chosen. Loads pass a decoder, which runs
    // after the choice.
    if (command == "presetSave")
        saveWithDialog("Save preset", defaultPresetFileName(), kPresetFilter, utf8Bytes(presetToText(host_)),
                       std::move(completion));
    else if (command == "presetLoad")
        openWithDialog(
            "Load preset", kPresetFilter,
            [this](const juce::MemoryBlock& bytes) { return presetFromBytes(host_, bytes); }, std::move(completion));
    else if (command == "soundSave")
        saveSound(args, std::move(completion));
    else if (command == "soundLoad")
        openWithDialog(
            "Load sound", kSoundFilter, [this](const juce::MemoryBlock& bytes) { return soundFromBytes(host_, bytes); },
            std::move(completion));
    else if (command == "midiExport")
        exportMidi(std::move(completion));
    else if (command == "midiImport")
        openWithDialog(
            "Import MIDI", kMidiOpenFilter,
            [this](const juce::MemoryBlock& bytes) { return readPatternMidi(host_, bytes); }, std::move(completion));
    else if (command == "stateSave")
        saveWithDialog("Save state", defaultStateFileName(), kStateFilter, stateToBytes(host_), std::move(completion));
    else if (command == "stateLoad")
        openWithDialog(
            "Load state", kStateOpenFilter,
            [this](const juce::MemoryBlock& bytes) { return stateFromBytes(host_, bytes); }, std::move(completion));
    else if (command == "wav")
        renderLoopToWav(integerArgument(args, 1), std::move(completion));
    else
        completion(fileReply({}));
}

void FileActions::saveSound(const juce::Array<juce::var>& args, Completion completion) {
    const int voice = integerArgument(args, 1);
    // The size is tested as well because integerArgument reads a missing argument as 0, which
    // would save voice 0.
    if (args.size() < 2 || !juce::isPositiveAndBelow(voice, host_.numVoices())) {
        completion(fileReply({}));
        return;
    }
    saveWithDialog("Save sound", defaultSoundFileName(host_.voiceName(voice)), kSoundFilter,
                   utf8Bytes(soundToText(host_, voice)), std::move(completion));
}

void FileActions::exportMidi(Completion completion) {
    auto midi = exportedMidi(host_);
    // At tempo 97.5 a pattern's name ends in " pattern 97.5 BPM.mid".
    const auto name = juce::String(kProductName) + (midi.song ? " song " : " pattern ") +
                      bpmText(host_.patternSnapshot().tempo) + " BPM.mid";
    saveWithDialog("Export MIDI", name, kMidiFilter, std::move(midi.bytes), std::move(completion));
}

void FileActions::renderLoopToWav(int bars, Completion completion) {
    // The job is made before busy_ is set, so a refusal here leaves the runner free.
    auto job = makeLoopRenderJob(host_, bars);
    if (!job) {
        completion(fileReply(kCantRender));
        return;
    }
    busy_ = true;
    cancel_->store(0);
    // The job shares this flag with the destructor, which sets it to 1 to end a running render.
    job->cancel = cancel_;
    // Called only while this runner lives.
    renderer_.start(std::move(*job), alive_, [this, completion = std::move(completion)](LoopRenderResult result) {
        // On success saveWithDialog raises the flag again for its dialog; on an empty result the
        // runner is already free when the message goes out.
        busy_ = false;
        if (result.wav.isEmpty())
            completion(fileReply(result.message.isNotEmpty() ? result.message : juce::String(kCantRender)));
        else
            saveWithDialog(kLoopDialogTitle, result.defaultName, kLoopFilter, std::move(result.wav), completion);
    });
}

void FileActions::saveWithDialog(const juce::String& title, const juce::String& name, const juce::String& filter,
                                 juce::MemoryBlock bytes, Completion completion) {
    completion = orNothing(std::move(completion));
    if (bytes.isEmpty()) {
        completion(fileReply("Nothing to save"));
        return;
    }
    // Everything after the first star: "*.mid" gives ".mid".
    const auto extension = filter.fromFirstOccurrenceOf("*", false, false);
    // Set before the dialog call, so that an answer given within that call still ends with busy_
    // false.
    busy_ = true;
    dialogs_->save(title, lastFolder().getChildFile(name), filter,
                   [this, alive = alive_, extension, bytes = std::move(bytes),
                    completion = std::move(completion)](const juce::File& chosen) {
                       // Tested before any member is touched: this may dangle by now, while the
                       // captured alive keeps the flag itself in existence.
                       if (!alive->load())
                           return;
                       busy_ = false;
                       if (chosen == juce::File()) {
                           completion(fileReply({}));
                           return;
                       }
                       const auto file = withExtension(chosen, extension);
                       // Remembered before the write, so the next dialog starts in this folder
                       // even when writing fails.
                       folder_.remember(file.getParentDirectory());
                       completion(fileReply(replaceFileContent(file, bytes) ? juce::String("Saved")
                                                                            : juce::String(kCantWriteFile)));
                   });
}

void FileActions::openWithDialog(const juce::String& title, const juce::String& filter, Decoder decoder,
                                 Completion completion) {
    completion = orNothing(std::move(completion));
    busy_ = true;
    dialogs_->open(title, lastFolder(), filter,
                   [this, alive = alive_, decoder = std::move(decoder),
                    completion = std::move(completion)](const juce::File& chosen) {
                       // The decoders made in run hold this as well, so the test protects them
                       // too.
                       if (!alive->load())
                           return;
                       busy_ = false;
                       if (chosen == juce::File()) {
                           completion(fileReply({}));
                           return;
                       }
                       folder_.remember(chosen.getParentDirectory());
                       juce::MemoryBlock bytes;
                       // The decoder sees only a file that was read completely, and its reply is
                       // passed on as it is, its own error messages included.
                       completion(readFileUpTo(chosen, kMaxOpenBytes, bytes) ? decoder(bytes)
                                                                             : fileReply("Can't read the file"));
                   });
}

} // namespace halden
