/*
 * Runs one background pass that decides whether a newer version is announced, and keeps the result
 * for other threads to read. run() first publishes the pair remembered in the settings file; when
 * a check is due, check() stores the time, then fetches, parses and validates the answer. Both
 * hand their pair to setLatest(), which drops one that is not newer. lock_ guards the published
 * pair, while requestLock_ guards the pointer through which the destructor cancels a running
 * request.
 */
#include "UpdateChecker.h"

#include "JsonText.h"
#include "TextBytes.h"
#include "VersionOrder.h"

namespace halden {

namespace {

// Characters a trusted link never holds, besides white space and control
// characters.
constexpr char kForbiddenInLinks[] = "\"'<>\\";
constexpr int kMaxLinkLength = 511;
constexpr int kMaxVersionLength = 32;
constexpr int kStopWaitMs = 4000;

// The pointer is weak, so a checker lives only as long as some caller of shared() holds it; the
// options stay for the next one created. lock guards both.
struct SharedChecker {
    juce::SpinLock lock;
    std::weak_ptr<UpdateChecker> current;
    std::optional<update::Options> options;
};

SharedChecker& sharedChecker() {
    static SharedChecker shared;
    return shared;
}

} // namespace

UpdateChecker::UpdateChecker(update::Options options)
    : juce::Thread("Halden Works update"), options_(std::move(options)) {
    // The members are initialised before this body runs, so run() finds them complete.
    if (options_.enabled)
        startThread(juce::Thread::Priority::low);
}

UpdateChecker::~UpdateChecker() {
    // The flag goes up before the cancel. fetchAnswer() tests it under requestLock_ before
    // publishing its stream, so a request is either seen by cancelRequest() or never begins.
    signalThreadShouldExit();
    cancelRequest();
    stopThread(kStopWaitMs);
}

std::shared_ptr<UpdateChecker> UpdateChecker::shared() {
    auto& shared = sharedChecker();
    const juce::SpinLock::ScopedLockType hold(shared.lock);
    // Looking and creating happen under one lock, so two callers at the same moment get the same
    // checker.
    if (auto live = shared.current.lock())
        return live;
    auto created = std::make_shared<UpdateChecker>(shared.options ? *shared.options : update::standardOptions());
    shared.current = created;
    return created;
}

void UpdateChecker::useOptionsForShared(std::optional<update::Options> options) {
    auto& shared = sharedChecker();
    const juce::SpinLock::ScopedLockType hold(shared.lock);
    shared.options = std::move(options);
}

void UpdateChecker::setLatest(const juce::String& version, const juce::String& link) {
    // A version equal to the running one is not newer, so it clears the pair. options_ is const
    // and needs no lock here.
    const bool newer =
        version.isNotEmpty() && link.isNotEmpty() && update::isNewerVersion(version, options_.runningVersion);
    const juce::String candidateVersion = newer ? version : juce::String();
    const juce::String candidateLink = newer ? link : juce::String();
    const juce::ScopedLock hold(lock_);
    // An unchanged pair does not count: when check() brings the same version and link that run()
    // took from the file, changeCount_ stays where it is.
    if (candidateVersion == latestVersion_ && candidateLink == latestLink_)
        return;
    latestVersion_ = candidateVersion;
    latestLink_ = candidateLink;
    ++changeCount_;
}

std::pair<juce::String, juce::String> UpdateChecker::latest() const {
    const juce::ScopedLock hold(lock_);
    return {latestVersion_, latestLink_};
}

void UpdateChecker::openDownloadLink() const {
    // latest() returns copies, so lock_ is already free when the opener runs.
    const auto [version, link] = latest();
    if (version.isNotEmpty() && link.isNotEmpty() && isTrustedLink(link) && options_.openLink)
        options_.openLink(link);
}

bool UpdateChecker::isTrustedLink(const juce::String& link) const {
    // Every text starts with an empty prefix, so without the first test an empty one would let all
    // links through.
    if (options_.trustedLinkPrefix.isEmpty() || !link.startsWith(options_.trustedLinkPrefix) ||
        link.length() > kMaxLinkLength)
        return false;
    for (auto p = link.getCharPointer(); !p.isEmpty();) {
        const auto c = p.getAndAdvance();
        if (c <= ' ' || c == 0x7f || juce::CharPointer_ASCII(kForbiddenInLinks).indexOf(c) >= 0)
            return false;
    }
    return true;
}

bool UpdateChecker::isValidAnswer(const juce::String& version, const juce::String& link) const {
    // "1.4.8" passes; "1.4.8-beta" fails at the "-".
    return version.isNotEmpty() && version.length() <= kMaxVersionLength && version.containsOnly("0123456789.") &&
           isTrustedLink(link);
}

void UpdateChecker::run() {
    // wait() returns true when the thread is notified before the time is up, which is how
    // stopThread() cuts the delay short.
    if (wait(options_.startDelayMs) || threadShouldExit())
        return;

    juce::PropertiesFile settings(options_.settingsFile, update::settingsFileOptions());
    if (update::isSwitchedOff(settings.getValue(update::kCheckSwitchKey)))
        return;

    // A notice learned before shows at once, without asking. The file is the
    // user's to edit, so what it holds passes the answer's checks too.
    const auto storedVersion = settings.getValue(update::kVersionKey);
    const auto storedLink = settings.getValue(update::kLinkKey);
    if (isValidAnswer(storedVersion, storedLink))
        setLatest(storedVersion, storedLink);

    const auto now = juce::Time::currentTimeMillis() / 1000;
    const auto last = settings.getValue(update::kLastCheckKey).getLargeIntValue();
    // With last = 1000, a start at 87399 is 86399 seconds later and does not ask; one at 87400
    // does. A missing or unreadable time reads as 0 and asks at once, and so does a stored time in
    // the future, as after the clock was set back.
    if (now < last || last < 1 || now - last > update::kSecondsBetweenChecks)
        check(settings, now);
}

void UpdateChecker::check(juce::PropertiesFile& settings, juce::int64 now) {
    // Stored before asking, so that a failed check also waits a day; when it
    // cannot be stored, nothing is asked, or every start would ask.
    settings.setValue(update::kLastCheckKey, juce::String(now));
    if (!settings.saveIfNeeded())
        return;

    const auto bytes = fetchAnswer();
    if (!bytes)
        return;
    const auto text = textFromBytes(*bytes);
    if (!text || text->length() > update::kMaxAnswerBytes)
        return;
    const auto answer = parseJsonText(*text);
    if (!answer || !answer->isObject())
        return;
    // A missing member reads as a void value, so the type tests here and below cover absent names
    // as well.
    const auto product = (*answer)[update::kAnswerProduct];
    if (!product.isObject())
        return;
    const auto versionMember = product[update::kAnswerVersion];
    const auto linkMember = product[update::kAnswerLink];
    if (!versionMember.isString() || !linkMember.isString())
        return;
    const auto version = versionMember.toString().trim();
    const auto link = linkMember.toString().trim();
    if (!isValidAnswer(version, link))
        return;

    // A valid pair is stored even when it is not newer. The comparison is made again at each
    // start, so a remembered notice disappears once the program has been updated to that version.
    settings.setValue(update::kVersionKey, version);
    settings.setValue(update::kLinkKey, link);
    settings.saveIfNeeded();
    setLatest(version, link);
}

std::optional<juce::MemoryBlock> UpdateChecker::fetchAnswer() {
    if (!update::webAddress(options_.address))
        return std::nullopt;
    juce::WebInputStream stream(juce::URL(options_.address), false);
    stream.withExtraHeaders(options_.requestHeader)
        .withConnectionTimeout(options_.connectionTimeoutMs)
        .withNumRedirectsToFollow(update::kMaxRedirects);
    {
        // Published before connecting, so that a stop from now on cancels it.
        const juce::ScopedLock hold(requestLock_);
        if (threadShouldExit())
            return std::nullopt;
        request_ = &stream;
    }
    // Declared after stream and therefore destroyed before it: on every return path request_ is
    // null before the stream goes, and cancelRequest() cannot reach a dead one.
    struct Unpublish {
        UpdateChecker& checker;
        ~Unpublish() {
            const juce::ScopedLock hold(checker.requestLock_);
            checker.request_ = nullptr;
        }
    } unpublish{*this};

    if (!stream.connect(nullptr) || stream.isError() || stream.getStatusCode() != 200 || threadShouldExit())
        return std::nullopt;
    // An unknown length is reported as -1 and passes, so the loop below has to enforce the limit
    // itself.
    if (stream.getTotalLength() > update::kMaxAnswerBytes)
        return std::nullopt;

    // One byte past the limit tells an answer that is too long from one that
    // fits exactly.
    juce::MemoryBlock bytes;
    constexpr int limit = update::kMaxAnswerBytes + 1;
    bytes.setSize(static_cast<size_t>(limit));
    int total = 0;
    // read() may deliver less than asked for, so pieces are appended until the stream ends, the
    // limit is reached or a stop is requested.
    while (total < limit && !threadShouldExit()) {
        const int got = stream.read(static_cast<char*>(bytes.getData()) + total, limit - total);
        if (got <= 0)
            break;
        total += got;
    }
    // 65536 bytes are accepted and 65537 refused. A body cut short by an error or a stop is
    // dropped rather than parsed in part.
    if (total > update::kMaxAnswerBytes || stream.isError() || threadShouldExit())
        return std::nullopt;
    bytes.setSize(static_cast<size_t>(total));
    return bytes;
}

void UpdateChecker::cancelRequest() {
    const juce::ScopedLock hold(requestLock_);
    if (request_ != nullptr)
        request_->cancel();
}

} // namespace halden
