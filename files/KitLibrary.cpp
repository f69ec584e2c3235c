/*
 * Carries out named kit commands on a folder of kit files and on the current kit held by state_.
 * run picks the command and answers through its completion with a message and fresh kit lists;
 * export and import answer later, from their dialog's callback. Commands that work on a kit file
 * finish with the file first and change state_ only once that succeeded, so a failure leaves the
 * current kit as it was. User kits are found by file name, ignoring letter case, and kitFilesIn
 * gives every lookup the same order.
 */
#include "KitLibrary.h"

#include "BoundedRead.h"
#include "CallArguments.h"
#include "FactoryKits.h"
#include "FileNames.h"
#include "FileReplace.h"
#include "KitFile.h"
#include "KitName.h"
#include "NaturalOrder.h"
#include "TextBytes.h"

#include <algorithm>

#include <dirent.h>
#include <string_view>
#include <sys/stat.h>

namespace halden {

namespace {

constexpr char kKitFilter[] = "*.kit";
constexpr int kImportNameStem = 36; // leaves room for " " and a number within the name limit

// The kit files directly in the folder, hidden ones included, sorted by name
// so that every operation meets case duplicates in the same order. The
// folder is listed by the system itself: a name that is not valid UTF-8
// names no kit and is left out (the framework's listing writes past the end
// of its copy of such a name).
juce::Array<juce::File> kitFilesIn(const juce::File& folder) {
    juce::Array<juce::File> files;
    DIR* listing = ::opendir(folder.getFullPathName().toRawUTF8());
    // A folder that does not exist yet, or cannot be opened, counts as one without kits.
    if (listing == nullptr)
        return files;
    const std::string_view extension(kKitExtension);
    while (const auto* entry = ::readdir(listing)) {
        const std::string_view name(entry->d_name);
        // The extension must match in lower case here: "Kick.KIT" is not listed. The view points
        // into the directory entry, which the next readdir may overwrite, so the File is built
        // within this pass.
        if (!name.ends_with(extension) || !isStrictUtf8(name.data(), name.size()))
            continue;
        const auto file = folder.getChildFile(juce::String::fromUTF8(entry->d_name));
        if (!file.isDirectory())
            files.add(file);
    }
    ::closedir(listing);
    // readdir promises no order, so without the sort the file that wins among "Kick.kit" and
    // "kick.kit" could vary.
    std::sort(files.begin(), files.end(), [](const juce::File& a, const juce::File& b) {
        return compareNatural(a.getFileName(), b.getFileName()) < 0;
    });
    return files;
}

// True when both names lead to one file, as two spellings of a name do on a
// file system that ignores case.
bool isSameFile(const juce::File& a, const juce::File& b) {
    // Device and inode together identify a file. stat follows symbolic links, so a link and its
    // target count as the same, and a name that cannot be looked up matches nothing.
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.getFullPathName().toRawUTF8(), &sa) == 0 && ::stat(b.getFullPathName().toRawUTF8(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

juce::MemoryBlock utf8Bytes(const juce::String& text) { return {text.toRawUTF8(), text.getNumBytesAsUTF8()}; }

// Bytes that are not valid UTF-8 read as no text, which no kit reader accepts.
juce::String kitText(const juce::MemoryBlock& bytes) { return textFromBytes(bytes).value_or(juce::String()); }

juce::var textArray(const juce::StringArray& texts) {
    juce::Array<juce::var> array;
    for (const auto& text : texts)
        array.add(text);
    return array;
}

} // namespace

KitLibrary::KitLibrary(KitHost& host, KitState& state, std::shared_ptr<FileDialogs> dialogs, juce::File documents)
    : host_(host), state_(state), dialogs_(std::move(dialogs)), documents_(std::move(documents)) {}

// Dialog callbacks hold their own copy of alive_ and may run after this object is gone; the flag
// tells them not to touch it.
KitLibrary::~KitLibrary() { alive_->store(false); }

// An unknown command does nothing but still gets the kit lists, with an empty message. Export and
// import return early because their completion moves into the dialog callback; falling through
// would answer before the user has chosen.
void KitLibrary::run(const juce::Array<juce::var>& args, Completion completion) {
    const auto command = textArgument(args, 0);
    juce::String msg;
    if (command == "load")
        msg = loadKit(textArgument(args, 1) == "user" ? KitSource::user : KitSource::factory, textArgument(args, 2));
    else if (command == "step")
        msg = step(integerArgument(args, 1));
    else if (command == "save")
        msg = saveCurrent();
    else if (command == "saveAs")
        msg = saveAs(textArgument(args, 1));
    else if (command == "delete")
        msg = deleteKit(textArgument(args, 1));
    else if (command == "export")
        return exportKit(std::move(completion));
    else if (command == "import")
        return importKit(std::move(completion));
    if (completion)
        completion(kitListReply(msg));
}

juce::File KitLibrary::kitsFolder() const { return standardKitsFolder(); }

// Gives the names a user can pick. Hidden files and names that sanitise to nothing are left out,
// and of names that differ only in case the first is kept, which is also the one kitFileFor finds.
juce::StringArray KitLibrary::listUserKits() const {
    juce::StringArray names;
    for (const auto& file : kitFilesIn(kitsFolder())) {
        if (file.getFileName().startsWithChar('.'))
            continue;
        const auto name = file.getFileNameWithoutExtension();
        if (sanitiseKitName(name).isNotEmpty() && !names.contains(name, true))
            names.add(name);
    }
    sortNatural(names);
    return names;
}

// Finds the file a name stands for: with "Kick.kit" in the folder, "kick" leads to that file. With
// no match it returns the path a new kit would get, so callers must check that the file exists.
juce::File KitLibrary::kitFileFor(const juce::String& name) const {
    const auto n = sanitiseKitName(name);
    const auto folder = kitsFolder();
    for (const auto& file : kitFilesIn(folder))
        if (file.getFileNameWithoutExtension().equalsIgnoreCase(n))
            return file;
    return folder.getChildFile(n + kKitExtension);
}

juce::String KitLibrary::saveKitFile(const juce::String& name, const std::vector<float>& values) const {
    const auto n = sanitiseKitName(name);
    if (n.isEmpty())
        return "Name the kit";
    // Looked up before the write, because afterwards the search could find the new file in place
    // of the old one.
    const auto existing = kitFileFor(n);
    const auto target = kitsFolder().getChildFile(n + kKitExtension);
    // The new file is complete under its name before an old one of another
    // letter case goes, so a failed save never loses the kit it replaces.
    if (!replaceFileContent(target, utf8Bytes(kitToText(host_, n, values))))
        return "Can't write the kit";
    // An old file under another letter case goes. Where the file system
    // ignores case, both names lead to the file just written, which stays.
    if (existing.getFileName() != target.getFileName() && existing.existsAsFile() && !isSameFile(existing, target))
        existing.deleteFile();
    return {};
}

// The empty name is refused first, since kitFileFor would turn it into a path made of the
// extension alone.
bool KitLibrary::deleteKitFile(const juce::String& name) const {
    if (sanitiseKitName(name).isEmpty())
        return false;
    const auto file = kitFileFor(name);
    return file.existsAsFile() && file.deleteFile();
}

// Factory names must match exactly, while user names go through kitFileFor and ignore case. Any
// source other than user is looked up among the factory kits.
juce::String KitLibrary::loadKit(KitSource source, const juce::String& name) {
    if (source != KitSource::user) {
        const auto& kits = host_.factoryKits();
        for (size_t i = 0; i < kits.size(); ++i) {
            if (kits[i].name == name) {
                state_.applyKit(KitSource::factory, name, factoryKitValues(host_, static_cast<int>(i)), true);
                return "Loaded " + name;
            }
        }
        return "No such kit";
    }
    const auto file = sanitiseKitName(name).isEmpty() ? juce::File() : kitFileFor(name);
    juce::MemoryBlock bytes;
    // The read is limited to kMaxKitFileBytes, so a huge file is refused before any parsing.
    if (file == juce::File() || !readFileUpTo(file, kMaxKitFileBytes, bytes))
        return "Can't read " + name;
    const auto base = file.getFileNameWithoutExtension();
    std::vector<float> values;
    // kitFromText may replace this with the name stored inside the file, but the kit is applied
    // under its file name, so that step, save and delete find the same file again.
    auto fileName = base;
    if (const auto error = kitFromText(host_, kitText(bytes), values, fileName); error.isNotEmpty())
        return error;
    state_.applyKit(KitSource::user, base, values, true);
    return "Loaded " + base;
}

// The lists are built anew for each reply, so they already show a kit that the command has just
// saved or deleted.
juce::var KitLibrary::kitListReply(const juce::String& msg) const {
    auto reply = state_.statusObject();
    juce::StringArray factory;
    for (const auto& kit : host_.factoryKits())
        factory.add(kit.name);
    reply->setProperty("factory", textArray(factory));
    reply->setProperty("mine", textArray(listUserKits()));
    reply->setProperty("msg", msg);
    return juce::var(reply.get());
}

// Moves to the neighbouring kit in one ring, the factory kits first and then the user's. The kit
// is loaded through loadKit, so a file that cannot be read gives its error and the current kit
// stays.
juce::String KitLibrary::step(int direction) {
    struct Candidate {
        KitSource source;
        juce::String name;
    };
    std::vector<Candidate> candidates;
    for (const auto& kit : host_.factoryKits())
        candidates.push_back({KitSource::factory, kit.name});
    for (const auto& name : listUserKits())
        candidates.push_back({KitSource::user, name});
    if (candidates.empty())
        return {};

    const auto source = state_.source();
    const auto current = state_.displayName();
    const auto count = static_cast<int>(candidates.size());
    // Stays -1 for a custom state, or when the current kit is no longer listed, for example
    // because its file was removed.
    int index = -1;
    if (source != KitSource::custom)
        for (int i = 0; i < count; ++i)
            if (candidates[static_cast<size_t>(i)].source == source &&
                candidates[static_cast<size_t>(i)].name.equalsIgnoreCase(current))
                index = i;
    // Zero counts as a step forward. Adding count keeps the remainder from going negative: with 5
    // kits, a step back from 0 gives (0 - 1 + 5) % 5 = 4, and a step forward from 4 gives 0.
    // Without a current position, forward starts at the first kit and back at the last.
    const int s = direction < 0 ? -1 : 1;
    const int target = index < 0 ? (s < 0 ? count - 1 : 0) : (index + s + count) % count;
    const auto& chosen = candidates[static_cast<size_t>(target)];
    return loadKit(chosen.source, chosen.name);
}

// Overwrites only a user kit. For a factory or custom state it does nothing and returns an empty
// message.
juce::String KitLibrary::saveCurrent() {
    if (state_.source() != KitSource::user)
        return {};
    const auto name = state_.displayName();
    const auto values = state_.currentValues();
    if (const auto error = saveKitFile(name, values); error.isNotEmpty())
        return error;
    // Saving passes false as the last argument, where loading and importing pass true: here the
    // values were taken from state_ itself.
    state_.applyKit(KitSource::user, sanitiseKitName(name), values, false);
    return "Saved " + name;
}

// An empty name needs no check here, since saveKitFile refuses it and its message is passed on.
juce::String KitLibrary::saveAs(const juce::String& requested) {
    const auto name = sanitiseKitName(requested);
    const auto values = state_.currentValues();
    if (const auto error = saveKitFile(name, values); error.isNotEmpty())
        return error;
    state_.applyKit(KitSource::user, name, values, false);
    return "Saved " + name + " to Your kits";
}

juce::String KitLibrary::deleteKit(const juce::String& name) {
    const bool wasCurrent = state_.source() == KitSource::user && state_.displayName().equalsIgnoreCase(name);
    if (!deleteKitFile(name))
        return "Can't delete " + name;
    // Deleting the current kit's file leaves no kit to name as the source, so the state becomes
    // custom.
    if (wasCurrent)
        state_.setCustom();
    return "Deleted " + name;
}

// Name and text are taken before the dialog opens, so changes made while it is open do not reach
// the exported file.
void KitLibrary::exportKit(Completion completion) {
    const auto name = state_.displayName();
    const auto text = kitToText(host_, name, state_.currentValues());
    const auto start = productDocumentsFolder(documents_).getChildFile(name + kKitExtension);
    dialogs_->save("Export kit", start, kKitFilter,
                   [this, alive = alive_, name, text, completion = std::move(completion)](const juce::File& chosen) {
                       // Must come before any use of this. When the library is gone, the
                       // completion is not called either.
                       if (!alive->load())
                           return;
                       juce::String msg;
                       if (chosen != juce::File())
                           msg = replaceFileContent(withExtension(chosen, kKitExtension), utf8Bytes(text))
                                     ? "Exported " + name
                                     : juce::String("Can't write the file");
                       if (completion)
                           completion(kitListReply(msg));
                   });
}

// Offers kits and presets alike; kitFromText tells them apart by content, not by extension. A
// cancelled dialog still gets a reply, with an empty message.
void KitLibrary::importKit(Completion completion) {
    const auto filter = juce::String(kKitFilter) + ";*" + kPresetExtension;
    dialogs_->open("Import kit", documents_, filter,
                   [this, alive = alive_, completion = std::move(completion)](const juce::File& chosen) {
                       if (!alive->load())
                           return;
                       const auto msg = chosen != juce::File() ? importFile(chosen) : juce::String();
                       if (completion)
                           completion(kitListReply(msg));
                   });
}

// Adds the file as a new user kit without replacing a listed one. The file's own name is the
// fallback, and a name stored inside a kit file takes precedence over it.
juce::String KitLibrary::importFile(const juce::File& file) {
    juce::MemoryBlock bytes;
    if (!readFileUpTo(file, kMaxKitFileBytes, bytes) || bytes.isEmpty())
        return "Can't read the file";
    auto name = sanitiseKitName(file.getFileNameWithoutExtension());
    std::vector<float> values;
    if (const auto error = kitFromText(host_, kitText(bytes), values, name); error.isNotEmpty())
        return error;
    if (name.isEmpty())
        name = "Imported kit";

    // A new kit beside the existing ones: "Kick", then "Kick 2", "Kick 3", ...
    const auto existing = listUserKits();
    auto candidate = name;
    // The stem is cut before the number is added, so that a long name cannot lose its number to
    // the name limit and repeat the same candidate for ever.
    for (int k = 2; existing.contains(candidate, true); ++k)
        candidate = sanitiseKitName(name.substring(0, kImportNameStem) + " " + juce::String(k));
    if (const auto error = saveKitFile(candidate, values); error.isNotEmpty())
        return error;
    // Applied only after the save, so the current kit always has a file behind it when an import
    // reports success.
    state_.applyKit(KitSource::user, candidate, values, true);
    return "Imported " + candidate;
}

} // namespace halden
