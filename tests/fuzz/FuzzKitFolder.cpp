// The kit library's folder scan: real entries with hostile names in a folder
// of their own. Each input line makes one entry, "NAME" or "NAME\tCONTENT":
// a file holding a factory kit; CONTENT "<dir>" makes a folder, "<fifo>" a
// named pipe and "->TARGET" a symbolic link; any other CONTENT makes a file
// holding the first CONTENT-length bytes of a factory kit, which no kit reads
// whole. Every kit listed is named once, ignoring case, and either loads or is
// refused with a message that changes nothing; stepping through the list
// always lands. Arbitrary bytes in a kit file are the kit target's: here they
// would only fuzz the kit reader again, slowly, through the file system.
#include "FactoryKits.h"
#include "FuzzSupport.h"
#include "KitFile.h"
#include "KitLibrary.h"
#include "KitName.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

void emptyFolder(int dir);

const juce::File& folder() {
    static const juce::File* made = [] {
        auto* f = new juce::File(juce::File::getSpecialLocation(juce::File::tempDirectory)
                                     .getChildFile("korvo-fuzz-kits-" + juce::String(::getpid())));
        f->createDirectory();
        ::setenv("HALDEN_KITS_FOLDER", f->getFullPathName().toRawUTF8(), 1);
        // Emptied by raw names: the framework cannot list names that are not UTF-8.
        std::atexit([] {
            const int dir = ::open(folder().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            emptyFolder(dir);
            ::close(dir);
            ::rmdir(folder().getFullPathName().toRawUTF8());
        });
        return f;
    }();
    return *made;
}

// Removes every entry by its raw name, whatever bytes it holds.
void emptyFolder(int dir) {
    const int copy = ::dup(dir);
    DIR* listing = ::fdopendir(copy);
    if (listing == nullptr)
        return;
    // The copy shares the folder's read position with dir, which the last
    // listing left at the end: without this, every input after the first
    // would find the folder empty and add to what the inputs before it left.
    ::rewinddir(listing);
    std::vector<std::string> names;
    while (const auto* entry = ::readdir(listing))
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
            names.emplace_back(entry->d_name);
    ::closedir(listing);
    for (const auto& name : names)
        if (::unlinkat(dir, name.c_str(), 0) != 0)
            ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
}

void makeEntry(int dir, const std::string& name, const std::string* content, const std::string& kit) {
    if (content != nullptr && *content == "<dir>") {
        ::mkdirat(dir, name.c_str(), 0755);
    } else if (content != nullptr && *content == "<fifo>") {
        ::mkfifoat(dir, name.c_str(), 0644);
    } else if (content != nullptr && content->rfind("->", 0) == 0) {
        ::symlinkat(content->substr(2).c_str(), dir, name.c_str());
    } else {
        const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        const auto length = content != nullptr ? std::min(content->size(), kit.size()) : kit.size();
        if (::write(fd, kit.data(), length) < 0) {
        }
        ::close(fd);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder();
    halden::fuzz::writeSeedsOnce([](const juce::File& dir) {
        dir.getChildFile("plain").replaceWithText("Dusty.kit\nsecond.KIT\nDUSTY.kit\n.hidden.kit\nnot a kit.txt");
        dir.getChildFile("odd").replaceWithText(
            "Kit 10.kit\nKit 9.kit\n  .kit\n...kit\na:b*c?.kit\tnot kit text\nfolder.kit\t<dir>");
        dir.getChildFile("links").replaceWithText(
            "loop.kit\t->loop.kit\nout.kit\t->/etc/hostname\nnull.kit\t->/dev/null");
        static const char bytes[] = "\xff\xfe.kit\n\xc3\xa9t\xc3\xa9.kit\n\x01\x7f.kit\nfifo.kit\t<fifo>";
        dir.getChildFile("bytes").replaceWithData(bytes, sizeof(bytes) - 1);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& p = halden::fuzz::processor();
    static const juce::MemoryBlock baseline = halden::fuzz::snapshot(p);
    static const halden::fuzz::Fingerprint baselinePrint(p);
    static const int dir = ::open(folder().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    static std::vector<std::string> kits = [&p] {
        std::vector<std::string> texts;
        for (int i = 0; i < 3; ++i)
            texts.push_back(halden::kitToText(p, "Kit", halden::factoryKitValues(p, i)).toStdString());
        return texts;
    }();
    // The state as it stands, kept from one load to the next: nothing else
    // touches the processor in between.
    auto current = halden::fuzz::Fingerprint(p);
    if (current != baselinePrint) {
        halden::fuzz::restore(p, baseline);
        current = halden::fuzz::Fingerprint(p);
    }
    emptyFolder(dir);

    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    for (int count = 0; count < 12 && start < input.size(); ++count) {
        const auto end = std::min(input.find('\n', start), input.size());
        const auto line = input.substr(start, end - start);
        start = end + 1;
        const auto tab = line.find('\t');
        const auto name = line.substr(0, tab);
        const auto content = tab == std::string::npos ? std::string() : line.substr(tab + 1);
        if (name.empty() || name.find('\0') != std::string::npos)
            continue;
        makeEntry(dir, name, tab == std::string::npos ? nullptr : &content, kits[static_cast<size_t>(count) % 3]);
    }

    halden::KitLibrary library(p, p.kitState(), nullptr, folder());
    const auto names = library.listUserKits();
    for (int i = 0; i < names.size(); ++i) {
        if (halden::sanitiseKitName(names[i]).isEmpty() || names[i].startsWithChar('.'))
            std::abort(); // a name no kit can have
        for (int j = 0; j < i; ++j)
            if (names[i].equalsIgnoreCase(names[j]))
                std::abort(); // listed twice
    }
    for (const auto& name : names) {
        const auto msg = library.loadKit(halden::KitSource::user, name);
        if (msg.isEmpty())
            std::abort();
        auto after = halden::fuzz::Fingerprint(p);
        if (msg.startsWith("Loaded ")) {
            if (p.kitState().source() != halden::KitSource::user)
                std::abort();
        } else if (after != current) {
            std::abort(); // a refused kit changed the processor
        }
        current = std::move(after);
    }
    for (const int direction : {1, 1, -1}) {
        juce::var reply;
        library.run(juce::Array<juce::var>{juce::var("step"), juce::var(direction)},
                    [&reply](const juce::var& r) { reply = r; });
        if (!reply.isObject() || !reply["mine"].isArray())
            std::abort();
    }
    halden::fuzz::pumpMessages();
    return 0;
}
