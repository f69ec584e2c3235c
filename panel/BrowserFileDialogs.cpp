/*
 * Lets the file code work on real files in a temporary folder while the bytes travel to or from a
 * browser page. A save finishes within the call: the completion writes, then the result is read
 * back and sent. An open leaves its request in open_ until the last piece arrives, the page
 * cancels or closes, or another dialog starts. Scratch folders do not outlive the call that made
 * them, so a completion must finish with its file before it returns.
 */
#include "BrowserFileDialogs.h"

#include <atomic>

namespace halden {

namespace {

// Request numbers are unique in the process, so a piece meant for another
// dialog object is never taken for this one's.
juce::int64 nextRequestNumber() {
    // Counting starts at 1, so the 0 a new Request holds is never a number handed out.
    static std::atomic<juce::int64> counter{0};
    return ++counter;
}

// ".korvo,.kit" from a dialog filter such as "*.korvo;*.kit".
juce::String acceptList(const juce::String& filter) {
    juce::StringArray extensions;
    for (const auto& pattern : juce::StringArray::fromTokens(filter, ";,", {})) {
        // A bare "*" or "*.*" leaves nothing after the last star and adds no entry, so such a
        // filter yields an empty list.
        const auto extension = pattern.trim().fromLastOccurrenceOf("*", false, false);
        if (extension.startsWithChar('.') && extension.length() > 1)
            extensions.add(extension);
    }
    return extensions.joinIntoString(",");
}

// A private folder for one file, removed when the holder goes.
class ScratchFolder {
  public:
    // Creating this folder also creates its parent, which no other step here makes.
    explicit ScratchFolder(const juce::File& parent) : folder_(parent.getChildFile(juce::Uuid().toString())) {
        folder_.createDirectory();
    }
    ~ScratchFolder() { folder_.deleteRecursively(); }
    const juce::File& folder() const { return folder_; }

  private:
    juce::File folder_;
};

} // namespace

BrowserFileDialogs::BrowserFileDialogs(SendEvent send, std::function<PageId()> pageOfCall)
    : send_(std::move(send)), pageOfCall_(std::move(pageOfCall)),
      folder_(juce::File::getSpecialLocation(juce::File::tempDirectory)
                  .getChildFile("Halden Works Korvo transfers " + juce::Uuid().toString())) {}

BrowserFileDialogs::~BrowserFileDialogs() {
    // The owner is going: a pending completion belongs to it and is dropped.
    open_.reset();
    folder_.deleteRecursively();
}

void BrowserFileDialogs::save(const juce::String& title, const juce::File& startFile, const juce::String&,
                              Completion completion) {
    // One dialog at a time: an open still waiting is answered with an empty file first.
    cancelOpen();
    const auto page = pageOfCall_();
    const ScratchFolder scratch(folder_);
    const auto name = startFile.getFileName().isNotEmpty() ? startFile.getFileName() : juce::String("Korvo file");
    // The file code writes the file while the completion runs.
    completion(scratch.folder().getChildFile(name));

    // The folder is searched instead of reading back the suggested name, as the completion may
    // write under another one. No file, or more than one, sends nothing.
    const auto written = scratch.folder().findChildFiles(juce::File::findFiles, false, "*");
    if (written.size() != 1)
        return;
    juce::MemoryBlock bytes;
    if (!written[0].loadFileAsData(bytes))
        return;
    auto payload = new juce::DynamicObject();
    payload->setProperty("req", nextRequestNumber());
    payload->setProperty("title", title);
    payload->setProperty("name", written[0].getFileName());
    payload->setProperty("data", juce::Base64::toBase64(bytes.getData(), bytes.getSize()));
    send_(page, "fileSave", juce::var(payload));
}

void BrowserFileDialogs::open(const juce::String& title, const juce::File&, const juce::String& filter,
                              Completion completion) {
    cancelOpen();
    auto request = std::make_unique<Request>();
    request->number = nextRequestNumber();
    request->page = pageOfCall_();
    request->completion = std::move(completion);

    auto payload = new juce::DynamicObject();
    payload->setProperty("req", request->number);
    payload->setProperty("title", title);
    payload->setProperty("accept", acceptList(filter));
    const auto page = request->page;
    // Stored before sending, so an answer that arrives during the send finds its request.
    open_ = std::move(request);
    if (!send_(page, "fileOpen", juce::var(payload)))
        cancelOpen();
}

bool BrowserFileDialogs::receive(const juce::Array<juce::var>& args) {
    if (open_ == nullptr || args.isEmpty() || !(args[0].isInt() || args[0].isInt64() || args[0].isDouble()) ||
        static_cast<juce::int64>(args[0]) != open_->number)
        return false;
    if (args.size() < 4) {
        cancelOpen();
        return true;
    }
    juce::MemoryOutputStream piece;
    const bool decoded = args[2].isString() && juce::Base64::convertFromBase64(piece, args[2].toString());
    // The size is tested before appending, so the collected bytes never pass the limit.
    if (!decoded || open_->bytes.getSize() + piece.getDataSize() > kMaxOpenBytes) {
        // Damaged or too large: the file code finds nothing to read.
        open_->bytes.reset();
        finishOpen({});
        return true;
    }
    open_->bytes.append(piece.getData(), piece.getDataSize());
    if (static_cast<bool>(args[3]))
        finishOpen(args[1].toString());
    return true;
}

void BrowserFileDialogs::pageClosed(PageId page) {
    if (open_ != nullptr && open_->page == page)
        cancelOpen();
}

void BrowserFileDialogs::finishOpen(const juce::String& name) {
    // Taken out of open_ first, so the completion can open another dialog without this request in
    // the way.
    auto request = std::move(open_);
    const ScratchFolder scratch(folder_);
    // Keeps just the last part of a path with either kind of slash: "kits/a.kit" gives "a.kit".
    auto fileName = juce::File::createLegalFileName(
        name.fromLastOccurrenceOf("/", false, false).fromLastOccurrenceOf("\\", false, false));
    // An empty name becomes "file", and ".kit" becomes "file.kit".
    if (fileName.isEmpty() || fileName.startsWithChar('.'))
        fileName = "file" + fileName;
    const auto file = scratch.folder().getChildFile(fileName);
    // An empty name stands for a failed transfer: nothing is written, and the completion gets a
    // path where no file exists.
    if (name.isNotEmpty())
        file.replaceWithData(request->bytes.getData(), request->bytes.getSize());
    // The file code reads the file while the completion runs.
    request->completion(file);
}

// Does nothing when no open is waiting. Otherwise the request leaves open_ before its completion
// runs, so it cannot be answered twice.
void BrowserFileDialogs::cancelOpen() {
    if (auto request = std::move(open_))
        request->completion(juce::File());
}

} // namespace halden
