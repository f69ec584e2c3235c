// The functions the panel calls, by name, with their argument rules: too few
// arguments or an unknown parameter make a call complete with nothing.
#include "PanelController.h"

#include "CallArguments.h"
#include "DragMidi.h"
#include "XmlText.h"

#include <cstdio>

namespace halden {

namespace {

void tellHostAboutOptions(juce::AudioProcessor& processor) {
    processor.updateHostDisplay(juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged(true));
}

} // namespace

const std::map<juce::String, int>& PanelController::nativeFunctions() {
    static const std::map<juce::String, int> table{
        {"panelNote", 0}, {"getState", 0},  {"viewState", 1}, {"setParam", 2},   {"gesture", 2},   {"seqLane", 5},
        {"seqMutes", 1},  {"seqSolos", 1},  {"seqBpm", 1},    {"seqSwing", 1},   {"seqAccent", 1}, {"seqEnabled", 1},
        {"fillPress", 0}, {"fillEvery", 1}, {"transport", 1}, {"appAction", 1},  {"exchange", 0},  {"kits", 0},
        {"update", 0},    {"dragMidi", 0},  {"audition", 1},  {"fileOpened", 1},
    };
    return table;
}

bool PanelController::call(PageId page, const juce::String& name, const juce::Array<juce::var>& args,
                           Completion completion) {
    const auto& table = nativeFunctions();
    const auto entry = table.find(name);
    if (entry == table.end())
        return false;
    if (args.size() < entry->second) {
        completion({});
        return true;
    }
    auto& p = processor_;

    // The dialogs of an action belong to the page that started it; a call
    // while one is under way is refused by the runner and changes nothing.
    if (name == "exchange") {
        if (!fileActions_->isBusy())
            fileActionPage_ = page;
        fileActions_->run(args, std::move(completion));
        return true;
    }
    if (name == "kits") {
        kitActionPage_ = page;
        kitLibrary_->run(args, std::move(completion));
        return true;
    }

    juce::var result;
    if (name == "panelNote") {
        std::fprintf(stderr, "Halden Works panel: %s\n", textArgument(args, 0).toRawUTF8());
        std::fflush(stderr);
    } else if (name == "getState") {
        result = state();
    } else if (name == "viewState") {
        // Only text a saved state can hold: the view is saved with it.
        if (args[0].isString() && args[0].toString().length() <= 512 && isXmlText(args[0].toString()))
            p.state().state.setProperty("view", args[0].toString(), nullptr);
    } else if (name == "setParam") {
        const double value = numberArgument(args, 1);
        if (auto* parameter = p.state().getParameter(textArgument(args, 0)); parameter != nullptr && !std::isnan(value))
            parameter->setValueNotifyingHost(static_cast<float>(juce::jlimit(0.0, 1.0, value)));
    } else if (name == "gesture") {
        if (auto* parameter = p.state().getParameter(textArgument(args, 0))) {
            if (boolArgument(args, 1))
                parameter->beginChangeGesture();
            else
                parameter->endChangeGesture();
        }
    } else if (name == "seqLane") {
        p.setLane(args);
    } else if (name == "seqMutes") {
        p.setMutes(integerArgument(args, 0) & 0xffff);
    } else if (name == "seqSolos") {
        p.setSolos(integerArgument(args, 0) & 0xffff);
    } else if (name == "seqBpm") {
        p.setBpm(numberArgument(args, 0));
    } else if (name == "seqSwing") {
        p.setSwing(numberArgument(args, 0));
    } else if (name == "seqAccent") {
        p.setAccentAmount(numberArgument(args, 0));
    } else if (name == "seqEnabled") {
        p.setSequencerEnabled(boolArgument(args, 0));
    } else if (name == "fillPress") {
        p.pressFill();
    } else if (name == "fillEvery") {
        p.setFillEvery(integerArgument(args, 0));
    } else if (name == "transport") {
        if (textArgument(args, 0) == "play")
            p.play();
        else
            p.stop();
    } else if (name == "appAction") {
        appAction(textArgument(args, 0));
    } else if (name == "update") {
        if (hooks_.openUpdateLink)
            hooks_.openUpdateLink();
    } else if (name == "dragMidi") {
        const juce::File file(writeDragMidi(p));
        result = file.existsAsFile() && hooks_.dragFile && hooks_.dragFile(file);
    } else if (name == "audition") {
        p.audition(juce::jlimit(0, korvo::kLanes - 1, integerArgument(args, 0)));
    } else if (name == "fileOpened") {
        for (auto* dialogs : {fileDialogs_.get(), kitDialogs_.get()})
            if (dialogs != nullptr && dialogs->receive(args))
                break;
    }
    completion(result);
    return true;
}

void PanelController::appAction(const juce::String& action) {
    const auto parameter = action.fromFirstOccurrenceOf(":", false, false);
    const bool standalone = processor_.isStandalone();
    const auto later = [this](std::function<void()> job) {
        juce::MessageManager::callAsync([alive = std::weak_ptr<bool>(alive_), job = std::move(job)] {
            if (const auto still = alive.lock(); still && *still)
                job();
        });
    };

    if (action.startsWith("size:")) {
        const int width = juce::jlimit(576, 2304, parameter.getIntValue());
        later([this, width] {
            if (hooks_.applyScale)
                hooks_.applyScale(static_cast<float>(width) / 1152.0f);
        });
    } else if (action.startsWith("zoom:")) {
        auto scale = parameter.getFloatValue();
        scale = std::isnan(scale) ? 1.0f : juce::jlimit(0.5f, 2.0f, scale);
        later([this, scale] {
            if (hooks_.applyScale)
                hooks_.applyScale(scale);
        });
    } else if (action.startsWith("ui:")) {
        if (const auto change = settings_.apply(parameter)) {
            uiObject_ = settings_.makeUiObject();
            startLast_ = change->after;
            if (standalone && change->after != change->before && hooks_.saveAppState)
                hooks_.saveAppState(change->after);
        }
    } else if (action == "outputs:main" || action == "outputs:sep") {
        if (processor_.isMultiOutputCapable()) {
            const bool on = action == "outputs:sep";
            const bool changed = processor_.separateOutputs() != on;
            processor_.setSeparateOutputs(on);
            if (changed)
                tellHostAboutOptions(processor_);
        }
    } else if (action == "midiout:0" || action == "midiout:1") {
        const bool on = action == "midiout:1";
        const bool changed = processor_.midiOutput() != on;
        processor_.setMidiOutput(on);
        if (changed)
            tellHostAboutOptions(processor_);
    } else if (action == "gm:0" || action == "gm:1") {
        if (auto* noteMap = processor_.state().getParameter("note_map"))
            noteMap->setValueNotifyingHost(noteMap->convertTo0to1(action == "gm:1" ? 1.0f : 0.0f));
    } else if (action == "keys:0" || action == "keys:1") {
        if (!standalone && hooks_.setKeyboardWanted)
            hooks_.setKeyboardWanted(action == "keys:1");
    } else if (action == "reset") {
        resetEverything();
        later([this] {
            if (hooks_.reloadPanel)
                hooks_.reloadPanel();
        });
    } else if (action == "audio") {
        if (standalone && hooks_.openAudioSettings)
            hooks_.openAudioSettings();
    } else if (action == "save") {
        if (standalone && hooks_.saveStateDialog)
            hooks_.saveStateDialog();
    } else if (action == "load") {
        if (standalone && hooks_.loadStateDialog)
            hooks_.loadStateDialog();
    }
}

void PanelController::resetEverything() {
    for (auto* parameter : parameters_)
        if (parameter->getParameterID() != "note_map")
            parameter->setValueNotifyingHost(parameter->getDefaultValue());
    processor_.kitState().resetToFirstFactoryKit();
    processor_.setPattern(korvo::Pattern());
}

} // namespace halden
