// Panel messages: WebSocket texts through the message decoder into the
// controller's native functions, as the panel service runs them. Each input
// is up to eight messages, one a line; a line "#" + byte + JSON calls the
// native function the byte picks with that JSON as its arguments, so every
// function meets every kind of array. Every call is answered at most once
// with valid JSON, leaves a state that saves and loads, and a call the
// function turns away changes neither the state nor the panel settings.
#include "CallArguments.h"
#include "FuzzSupport.h"
#include "JsonText.h"
#include "LaneArguments.h"
#include "PanelController.h"
#include "PanelMessage.h"
#include "SettingsFileOptions.h"
#include "StateFormat.h"
#include "StepDetailArguments.h"
#include "XmlText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

using halden::PanelController;

struct Files {
    juce::File root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("korvo-fuzz-panel-" + juce::String(::getpid()));
    juce::File settings = root.getChildFile("UI.settings");
    juce::File kits = root.getChildFile("Kits");
};

Files& files() {
    static Files* f = [] {
        auto* made = new Files();
        made->kits.createDirectory();
        ::setenv("HALDEN_KITS_FOLDER", made->kits.getFullPathName().toRawUTF8(), 1);
        std::atexit([] { files().root.deleteRecursively(); });
        return made;
    }();
    return *f;
}

// In the order of their names, which the corpus's "#" lines count in.
std::vector<juce::String> functionNames() {
    std::vector<juce::String> names;
    for (const auto& function : PanelController::nativeFunctions())
        names.push_back(function.name);
    std::sort(names.begin(), names.end());
    return names;
}

// Calls that may change the saved state or the settings with these
// arguments; every other call must leave both as they were.
enum class Reach { nothing, state, settings, anything };

Reach reachOf(halden::KorvoProcessor& p, const juce::String& name, const juce::Array<juce::var>& args) {
    const auto* function = PanelController::findNativeFunction(name);
    if (function == nullptr || args.size() < function->minimumArguments)
        return Reach::nothing;
    if (name == "setParam")
        return p.state().getParameter(halden::textArgument(args, 0)) == nullptr ||
                       std::isnan(halden::numberArgument(args, 1))
                   ? Reach::nothing
                   : Reach::state;
    if (name == "viewState")
        return args[0].isString() && args[0].toString().length() <= 512 && halden::isXmlText(args[0].toString())
                   ? Reach::state
                   : Reach::nothing;
    if (name == "appAction") {
        const auto action = halden::textArgument(args, 0);
        if (action.startsWith("ui:")) {
            const auto json = halden::parseJsonText(action.substring(3));
            return json && json->getDynamicObject() != nullptr ? Reach::settings : Reach::nothing;
        }
        // The state's own file dialogs, as "exchange".
        if (action == "save" || action == "load")
            return Reach::anything;
        static const juce::StringArray changing{"outputs:main", "outputs:sep", "midiout:0", "midiout:1",
                                                "gm:0",         "gm:1",        "reset"};
        return changing.contains(action) ? Reach::state : Reach::nothing;
    }
    // Steps and their details are taken whole or not at all.
    if (name == "seqSteps")
        return halden::parseStepChanges(args) ? Reach::state : Reach::nothing;
    if (name == "seqDetail")
        return halden::parseStepDetail(args) ? Reach::state : Reach::nothing;
    if (name == "seqFade")
        return halden::parseRepeatFade(args) ? Reach::state : Reach::nothing;
    if (name == "seqSeed")
        return halden::parseSeed(args) ? Reach::state : Reach::nothing;
    // Arming is not saved; the mapping for new sessions is a file of its own.
    static const juce::StringArray readOnly{"panelNote", "getState",   "getPattern",       "gesture",
                                            "audition",  "update",     "dragMidi",         "transport",
                                            "pageShown", "learnStart", "learnSaveDefault", "patternGet"};
    if (readOnly.contains(name))
        return Reach::nothing;
    // The file and kit actions load files the page hands over.
    if (name == "exchange" || name == "kits" || name == "fileOpened")
        return Reach::anything;
    return Reach::state;
}

juce::MemoryBlock fileBytes(const juce::File& file) {
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    return bytes;
}

bool isJsonText(const juce::String& text) { return halden::parseJsonText(text).has_value(); }

// Whether the panel settings file reads as the program writes it: a settings
// file whose "ui" value is a JSON object.
bool settingsRead(const juce::File& file) {
    const juce::PropertiesFile properties(file, halden::productSettingsOptions("UI"));
    const auto ui = halden::parseJsonText(properties.getValue("ui"));
    return ui && ui->getDynamicObject() != nullptr;
}

// The line as a message: "#" + byte picks a function, the rest is its arguments.
std::string messageFor(const std::string& line) {
    static const auto names = functionNames();
    if (line.size() < 2 || line[0] != '#')
        return line;
    const auto& name = names[static_cast<unsigned char>(line[1]) % names.size()];
    return "{\"id\":1,\"call\":\"" + name.toStdString() + "\",\"args\":" + line.substr(2) + "}";
}

// Runs f with the standard error stream closed off, for "panelNote" that
// writes there (a fault's report would be lost with it).
template <typename F> void quietly(bool quiet, F&& f) {
    if (!quiet) {
        f();
        return;
    }
    static const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int saved = ::dup(2);
    ::dup2(devNull, 2);
    f();
    ::dup2(saved, 2);
    ::close(saved);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    files();
    halden::fuzz::writeSeedsOnce([](const juce::File& dir) {
        const auto names = functionNames();
        const auto seed = [&](const juce::String& name, const juce::String& args) {
            const auto index = static_cast<char>(std::find(names.begin(), names.end(), name) - names.begin());
            dir.getChildFile(name + juce::String(juce::Random().nextInt(1 << 30)) + ".msg")
                .replaceWithText(juce::String("#") + juce::String::charToString(index) + args);
        };
        seed("setParam", "[\"sd_tune\",0.25]");
        seed("gesture", "[\"bd_level\",true]");
        seed("seqLane", "[3,4369,0,16,3,257,0,\"" + juce::String::repeatedString("7f", 64) + "\",15,1]");
        seed("seqSteps", "[3,2,0,12,3,2,0,\"" + juce::String::repeatedString("7f", 64) + "\",1,0,\"" +
                             juce::String::repeatedString("40", 16) + "\",3,0,1,1]");
        seed("getPattern", "[]");
        seed("seqBpm", "[133.5]");
        seed("seqSwing", "[0.62]");
        seed("seqMutes", "[5]");
        seed("fillEvery", "[4]");
        seed("transport", "[\"play\"]");
        seed("appAction", "[\"ui:{\\\"skin\\\":\\\"light\\\",\\\"startLast\\\":false}\"]");
        seed("appAction", "[\"gm:1\"]");
        seed("appAction", "[\"zoom:1.5\"]");
        seed("viewState", "[\"{\\\"tab\\\":2}\"]");
        seed("pageShown", "[false]");
        seed("kits", "[\"saveAs\",\"Mine\"]");
        seed("kits", "[\"load\",\"factory\",\"Kit 1\"]");
        seed("kits", "[\"step\",1]");
        seed("exchange", "[\"presetLoad\"]");
        seed("exchange", "[\"stateLoad\"]");
        seed("appAction", "[\"load\"]");
        seed("fileOpened", "[1,\"x.kpreset\",\"AAAA\"]");
        seed("audition", "[7]");
        seed("getState", "[]");
        seed("learnStart", "[\"bd_tune\"]");
        seed("learnRemove", "[0]");
        seed("learnInput", "[0,\"rel2\"]");
        seed("learnClear", "[]");
        seed("learnSaveDefault", "[]");
        seed("tapTempo", "[]");
        seed("patternSelect", "[3]");
        seed("patternGet", "[0]");
        seed("patternPut", "[2,{\"length0\":\"8\",\"rate0\":\"1\",\"lane0\":\"0000000000000011\",\"seed\":\"0000abcd\","
                           "\"chance0\":\"" +
                               juce::String::repeatedString("32", 64) + "\"}]");
        seed("patternClear", "[2]");
        seed("patternRename", "[5,\"Break \u00e9\"]");
        seed("patternSwitch", "[\"now\"]");
        seed("patternNotes", "[4]");
        seed("songSet", "[[[0,2],[3,1],[15,16]]]");
        seed("songMode", "[true]");
        seed("songLoop", "[false]");
        dir.getChildFile("raw.msg").replaceWithText("{\"id\":7,\"call\":\"seqAccent\",\"args\":[0.5]}\n"
                                                    "{\"id\":8,\"call\":\"getState\"}");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& p = halden::fuzz::processor();
    auto& f = files();
    static const juce::MemoryBlock baseline = halden::fuzz::snapshot(p);
    static const juce::MemoryBlock baselineSettings = [&f] {
        halden::PanelSettings(false, f.settings)
            .save(halden::parseJsonText("{\"skin\":\"dark\",\"startLast\":true}").value());
        return fileBytes(f.settings);
    }();
    static const bool baselineReads = [] {
        const auto xml = halden::stateXmlFromBinary(baseline.getData(), static_cast<int>(baseline.getSize()));
        return xml != nullptr && halden::checkState(*xml, halden::fuzz::processor()).has_value();
    }();
    if (!baselineReads)
        std::abort();
    // The state as it stands, kept from one message to the next: nothing
    // else touches the processor in between.
    static const halden::fuzz::Fingerprint baselinePrint(p);
    auto current = halden::fuzz::Fingerprint(p);
    if (current != baselinePrint) {
        halden::fuzz::restore(p, baseline);
        current = halden::fuzz::Fingerprint(p);
    }
    if (fileBytes(f.settings) != baselineSettings)
        f.settings.replaceWithData(baselineSettings.getData(), baselineSettings.getSize());

    {
        PanelController::Options options;
        options.browserDialogs = true;
        options.settings = halden::PanelSettings(false, f.settings);
        options.folder = halden::RememberedFolder(f.root.getChildFile("Files.settings"), f.root);
        options.documents = f.root;
        PanelController controller(
            p, {}, [](PanelController::PageId, const juce::String&, const juce::var&, bool) { return true; },
            std::move(options));
        controller.pageOpened(1);

        std::vector<std::shared_ptr<int>> answerCounts;
        const std::string input(reinterpret_cast<const char*>(data), size);
        size_t start = 0;
        for (int count = 0; count < 8 && start <= input.size(); ++count) {
            const auto end = std::min(input.find('\n', start), input.size());
            const auto message = halden::decodePanelCall(messageFor(input.substr(start, end - start)));
            start = end + 1;
            if (!message)
                continue;

            const auto before = current;
            const auto settingsBefore = fileBytes(f.settings);
            const auto name = message->name.isString() ? message->name.toString() : juce::String();
            const auto reach = message->name.isString() ? reachOf(p, name, message->args) : Reach::nothing;
            // Counted past this message: a dialog's answer may come later.
            auto answers = std::make_shared<int>(0);
            answerCounts.push_back(answers);
            bool known = false;
            quietly(name == "panelNote", [&] {
                known = message->name.isString() &&
                        controller.call(1, name, message->args, [answers](const juce::var& result) {
                            ++*answers;
                            // As the service sends it: "no result" is null.
                            auto* answer = new juce::DynamicObject();
                            answer->setProperty("id", 1);
                            answer->setProperty("result", result.isUndefined() ? juce::var() : result);
                            if (!isJsonText(juce::JSON::toString(juce::var(answer), true, 15)))
                                std::abort(); // the answer must reach the page as JSON
                        });
                halden::fuzz::pumpMessages();
            });

            if (known != (PanelController::findNativeFunction(name) != nullptr))
                std::abort();
            if (!known && *answers != 0)
                std::abort(); // the service answers calls it could not place
            if (*answers > 1 || (known && *answers == 0 && name != "exchange" && name != "kits"))
                std::abort(); // every call is answered exactly once
            const halden::fuzz::Fingerprint after(p);
            current = after;
            if ((reach == Reach::nothing || reach == Reach::settings) && after != before)
                std::abort(); // a call turned away changed the state
            if ((reach == Reach::nothing || reach == Reach::state) && fileBytes(f.settings) != settingsBefore)
                std::abort(); // a call turned away changed the settings
            // A state equal to one that was read back already reads back.
            if (after != before) {
                const auto saved = halden::fuzz::snapshot(p);
                const auto xml = halden::stateXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize()));
                if (xml == nullptr || !halden::checkState(*xml, p))
                    std::abort(); // the state no longer saves and loads
            }
            if (f.settings.existsAsFile() && !settingsRead(f.settings))
                std::abort(); // the settings file no longer reads
        }
        // Closing the page closes its dialogs: their calls are answered now.
        controller.pageClosed(1);
        for (const auto& count : answerCounts)
            if (*count > 1)
                std::abort();
    }
    halden::fuzz::pumpMessages();
    for (const auto& kit : f.kits.findChildFiles(juce::File::findFiles, false, "*"))
        kit.deleteFile();
    return 0;
}
