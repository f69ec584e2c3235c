// The functions the panel calls, by name, with their argument rules: too few
// arguments or an unknown parameter make a call complete with nothing.
#include "PanelController.h"

#include "BankArguments.h"
#include "CallArguments.h"
#include "DragMidi.h"
#include "FileReply.h"
#include "LaneArguments.h"
#include "MappingFile.h"
#include "PanelState.h"
#include "XmlText.h"

#include <cstdio>

namespace halden {

namespace {

// "songMode" and "songLoop": one flag, true or false, for one switch of the song.
void setSongSwitch(KorvoProcessor& processor, const PanelController::Call& call, bool korvo::Song::*member) {
    // Only a real boolean counts: the number 1 or the text "true" is answered with false and
    // leaves the song alone.
    const bool valid = call.args.size() == 1 && call.args[0].isBool();
    if (valid) {
        // The switch is changed in a copy of the whole song, so the entries and the other switch
        // go back as they were.
        auto song = processor.patternBank().settings.song;
        song.*member = static_cast<bool>(call.args[0]);
        processor.setSong(song);
    }
    call.complete(valid);
}

// Tells the host that state outside the parameters has changed, so that it can treat its session
// as modified. Callers use it only after a real change.
void tellHostAboutOptions(juce::AudioProcessor& processor) {
    processor.updateHostDisplay(juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged(true));
}

} // namespace

// The table is built at the first call and kept for the life of the process; its handlers capture
// nothing and get their controller as an argument, so all controllers share it. The number in a
// row is the fewest arguments. call() checks it first, so a handler may index that many without a
// test of its own. Extra arguments do get through, which is why several handlers compare
// args.size() themselves.
const std::vector<PanelController::NativeFunction>& PanelController::nativeFunctions() {
    // Each handler completes its call exactly once; most at once with
    // nothing, the file and kit actions when their dialogs are done.
    static const std::vector<NativeFunction> table{
        {"panelNote", 0,
         [](PanelController&, const Call& call) {
             // The page's text is data for the format, not the format itself, so a percent sign in
             // it prints as it is.
             std::fprintf(stderr, "Halden Works panel: %s\n", textArgument(call.args, 0).toRawUTF8());
             std::fflush(stderr);
             call.complete({});
         }},
        {"getState", 0, [](PanelController& c, const Call& call) { call.complete(c.state()); }},
        {"viewState", 1,
         [](PanelController& c, const Call& call) {
             // Only text a saved state can hold: the view is saved with it.
             const auto& view = call.args[0];
             // A view of 512 characters is kept; one of 513 leaves the earlier view in place. The
             // reply is empty either way, so the page is not told. The null undo manager means
             // that no undo step is made.
             if (view.isString() && view.toString().length() <= 512 && isXmlText(view.toString()))
                 c.processor_.state().state.setProperty("view", view.toString(), nullptr);
             call.complete({});
         }},
        {"pageShown", 1,
         [](PanelController& c, const Call& call) {
             // A hidden page gets ticks at the idle rate, playing or not.
             if (const auto page = c.pages_.find(call.page); page != c.pages_.end() && call.args[0].isBool())
                 page->second.setShown(static_cast<bool>(call.args[0]));
             // A page that is not in pages_, or a flag that is not a boolean, changes nothing but
             // is still answered.
             call.complete({});
         }},
        {"setParam", 2,
         [](PanelController& c, const Call& call) {
             // Values are in the parameter's normalised range, so 1.7 is set as 1. NaN needs its
             // own test, because it compares false with both limits and would pass through jlimit.
             const double value = numberArgument(call.args, 1);
             if (auto* parameter = c.processor_.state().getParameter(textArgument(call.args, 0));
                 parameter != nullptr && !std::isnan(value))
                 parameter->setValueNotifyingHost(static_cast<float>(juce::jlimit(0.0, 1.0, value)));
             call.complete({});
         }},
        {"gesture", 2,
         [](PanelController& c, const Call& call) {
             // True opens a gesture and false closes it. The page has to send both around its
             // changes, since nothing here closes a gesture left open.
             if (auto* parameter = c.processor_.state().getParameter(textArgument(call.args, 0))) {
                 if (boolArgument(call.args, 1))
                     parameter->beginChangeGesture();
                 else
                     parameter->endChangeGesture();
             }
             call.complete({});
         }},
        {"seqLane", 5,
         [](PanelController& c, const Call& call) {
             c.processor_.setLane(call.args);
             call.complete({});
         }},
        {"seqSteps", 15, [](PanelController& c, const Call& call) { call.complete(c.processor_.setSteps(call.args)); }},
        {"seqDetail", 8,
         [](PanelController& c, const Call& call) { call.complete(c.processor_.setStepDetail(call.args)); }},
        {"seqFade", 2,
         [](PanelController& c, const Call& call) { call.complete(c.processor_.setRepeatFade(call.args)); }},
        {"seqSeed", 1, [](PanelController& c, const Call& call) { call.complete(c.processor_.setSeed(call.args)); }},
        {"learnStart", 1,
         [](PanelController& c, const Call& call) {
             // One text: the target to learn, or "" to stop learning.
             call.complete(call.args.size() == 1 && call.args[0].isString() &&
                           c.processor_.learnedControls().arm(call.args[0].toString().toStdString()));
         }},
        {"learnRemove", 1,
         [](PanelController& c, const Call& call) {
             // An index outside the range gives an empty optional. The chain below tests it before
             // reading it, so remove() is not reached and the answer is false.
             const auto index = wholeNumber(call.args[0], 0, korvo::kMaxMappings - 1);
             call.complete(call.args.size() == 1 && index &&
                           c.processor_.learnedControls().remove(static_cast<int>(*index)));
         }},
        {"learnClear", 0,
         [](PanelController& c, const Call& call) {
             c.processor_.learnedControls().clear();
             call.complete({});
         }},
        {"learnInput", 2,
         [](PanelController& c, const Call& call) {
             const auto index = wholeNumber(call.args[0], 0, korvo::kMaxMappings - 1);
             const auto input =
                 call.args[1].isString() ? korvo::parseLearnInput(call.args[1].toString().toStdString()) : std::nullopt;
             // All the tests stand before setInput() in the chain, so one bad argument leaves the
             // mapping untouched.
             call.complete(call.args.size() == 2 && index && input &&
                           c.processor_.learnedControls().setInput(static_cast<int>(*index), *input));
         }},
        {"learnSaveDefault", 0,
         [](PanelController& c, const Call& call) {
             // HostedProcessor reads a saved mapping only in its constructor, so processors
             // already running keep the one they have.
             call.complete(writeMappingFile(c.settings_.mappingFile(), c.processor_.learnedControls().map()));
         }},
        {"tapTempo", 0,
         [](PanelController& c, const Call& call) {
             // Milliseconds become seconds: 1500 is passed as 1.5. The counter runs independently
             // of the clock's date and time, so setting the clock does not distort the time
             // between taps.
             c.processor_.tapTempo(juce::Time::getMillisecondCounterHiRes() / 1000.0);
             call.complete({});
         }},
        {"patternSelect", 1,
         [](PanelController& c, const Call& call) {
             // Patterns count from 0, and an index past the last is refused, not moved to the
             // nearest one.
             const auto index = wholeNumber(call.args[0], 0, korvo::kPatterns - 1);
             call.complete(call.args.size() == 1 && index && c.processor_.selectPattern(static_cast<int>(*index)));
         }},
        {"patternGet", 1,
         [](PanelController& c, const Call& call) {
             const auto index = wholeNumber(call.args[0], 0, korvo::kPatterns - 1);
             // The good answer is an object, so a bad index is answered with nothing here, where
             // the neighbouring functions answer false.
             if (call.args.size() != 1 || !index) {
                 call.complete({});
                 return;
             }
             // One copy of the bank supplies both name and data, so the two belong to the same
             // moment.
             const auto bank = c.processor_.patternBank();
             auto* reply = new juce::DynamicObject();
             reply->setProperty("name", juce::String::fromUTF8(bank.names[static_cast<size_t>(*index)].c_str()));
             reply->setProperty("data", patternData(bank.patterns[static_cast<size_t>(*index)]));
             call.complete(juce::var(reply));
         }},
        {"patternPut", 2,
         [](PanelController& c, const Call& call) {
             const auto index = wholeNumber(call.args[0], 0, korvo::kPatterns - 1);
             // The data is parsed in full before the bank is touched: if it cannot be read,
             // nothing of it is stored.
             const auto lanes = parsePatternData(call.args[1]);
             call.complete(call.args.size() == 2 && index && lanes &&
                           c.processor_.putPattern(static_cast<int>(*index), *lanes));
         }},
        {"patternClear", 1,
         [](PanelController& c, const Call& call) {
             const auto index = wholeNumber(call.args[0], 0, korvo::kPatterns - 1);
             call.complete(call.args.size() == 1 && index && c.processor_.clearPattern(static_cast<int>(*index)));
         }},
        {"patternRename", 2,
         [](PanelController& c, const Call& call) {
             const auto index = wholeNumber(call.args[0], 0, korvo::kPatterns - 1);
             call.complete(call.args.size() == 2 && index && call.args[1].isString() &&
                           c.processor_.renamePattern(static_cast<int>(*index), call.args[1].toString()));
         }},
        {"patternSwitch", 1,
         [](PanelController& c, const Call& call) {
             // Anything but text becomes an empty string, which matches neither word. An unknown
             // mode is answered with false and keeps the present setting.
             const auto mode = call.args[0].isString() ? call.args[0].toString() : juce::String();
             const bool known = call.args.size() == 1 && (mode == "end" || mode == "now");
             if (known)
                 c.processor_.setPatternChangeAtOnce(mode == "now");
             call.complete(known);
         }},
        {"patternNotes", 1,
         [](PanelController& c, const Call& call) {
             const auto octave = wholeNumber(call.args[0], -1, korvo::kMaxSelectOctave);
             if (call.args.size() == 1 && octave)
                 c.processor_.setSelectOctave(static_cast<int>(*octave));
             call.complete(call.args.size() == 1 && octave.has_value());
         }},
        {"songSet", 1,
         [](PanelController& c, const Call& call) {
             // The present song goes in beside the new entries, and setSong() runs only when the
             // parse gave a result, so unreadable entries leave the song as it is.
             const auto song = parseSongEntries(call.args[0], c.processor_.patternBank().settings.song);
             if (call.args.size() == 1 && song)
                 c.processor_.setSong(*song);
             call.complete(call.args.size() == 1 && song.has_value());
         }},
        {"songMode", 1,
         [](PanelController& c, const Call& call) { setSongSwitch(c.processor_, call, &korvo::Song::on); }},
        {"songLoop", 1,
         [](PanelController& c, const Call& call) { setSongSwitch(c.processor_, call, &korvo::Song::loop); }},
        {"getPattern", 0, [](PanelController& c, const Call& call) { call.complete(buildPanelPattern(c.processor_)); }},
        {"seqMutes", 1,
         [](PanelController& c, const Call& call) {
             // Only the lowest 16 bits are kept: 0x10003 becomes 3, and -1 sets all sixteen.
             c.processor_.setMutes(integerArgument(call.args, 0) & 0xffff);
             call.complete({});
         }},
        {"seqSolos", 1,
         [](PanelController& c, const Call& call) {
             c.processor_.setSolos(integerArgument(call.args, 0) & 0xffff);
             call.complete({});
         }},
        {"seqBpm", 1,
         [](PanelController& c, const Call& call) {
             c.processor_.setBpm(numberArgument(call.args, 0));
             call.complete({});
         }},
        {"seqSwing", 1,
         [](PanelController& c, const Call& call) {
             c.processor_.setSwing(numberArgument(call.args, 0));
             call.complete({});
         }},
        {"seqAccent", 1,
         [](PanelController& c, const Call& call) {
             c.processor_.setAccentAmount(numberArgument(call.args, 0));
             call.complete({});
         }},
        {"seqEnabled", 1,
         [](PanelController& c, const Call& call) {
             c.processor_.setSequencerEnabled(boolArgument(call.args, 0));
             call.complete({});
         }},
        {"fillPress", 0,
         [](PanelController& c, const Call& call) {
             c.processor_.pressFill();
             call.complete({});
         }},
        {"fillEvery", 1,
         [](PanelController& c, const Call& call) {
             c.processor_.setFillEvery(integerArgument(call.args, 0));
             call.complete({});
         }},
        {"transport", 1,
         [](PanelController& c, const Call& call) {
             // Only the exact text "play" starts; every other text stops.
             if (textArgument(call.args, 0) == "play")
                 c.processor_.play();
             else
                 c.processor_.stop();
             call.complete({});
         }},
        {"appAction", 1,
         [](PanelController& c, const Call& call) {
             // The state's own dialogs, as the file sheet's "stateSave" and
             // "stateLoad"; their result is not answered here.
             const auto action = textArgument(call.args, 0);
             if (action == "save" || action == "load") {
                 juce::Array<juce::var> command;
                 command.add(action == "save" ? "stateSave" : "stateLoad");
                 // No completion is passed, which is why runFileAction() tests for one before
                 // calling it. The call itself is completed below without waiting for the dialog.
                 c.runFileAction(call.page, command, nullptr);
             } else {
                 c.appAction(action);
             }
             call.complete({});
         }},
        // The dialogs of an action belong to the page that started it; a call
        // while one is under way is refused by the runner and changes nothing.
        {"exchange", 0,
         [](PanelController& c, const Call& call) { c.runFileAction(call.page, call.args, call.complete); }},
        {"kits", 0,
         [](PanelController& c, const Call& call) {
             c.kitActionPage_ = call.page;
             c.kitLibrary_->run(call.args, call.complete);
         }},
        {"update", 0,
         [](PanelController& c, const Call& call) {
             if (c.hooks_.openUpdateLink)
                 c.hooks_.openUpdateLink();
             call.complete({});
         }},
        {"dragMidi", 0,
         [](PanelController& c, const Call& call) {
             // The file is written before the drag begins, because the drag hands over a file that
             // must already exist. If it is not there, or there is no hook to drag it, the answer
             // is false.
             const juce::File file(writeDragMidi(c.processor_));
             if (!file.existsAsFile() || !c.hooks_.dragFile) {
                 call.complete(false);
                 return;
             }
             // The reply waits until the drag reports whether it started. The completion is copied
             // into the lambda because the Call may be gone by then.
             c.hooks_.dragFile(file, [complete = call.complete](bool started) { complete(started); });
         }},
        {"audition", 1,
         [](PanelController& c, const Call& call) {
             // An index out of range is moved to the nearest lane, not refused: -3 plays lane 0.
             c.processor_.audition(juce::jlimit(0, korvo::kLanes - 1, integerArgument(call.args, 0)));
             call.complete({});
         }},
        {"fileOpened", 1,
         [](PanelController& c, const Call& call) {
             // The page's answer is offered to the file dialogs first, then to the kit dialogs,
             // and the first to accept it ends the search. Either pointer may be null.
             for (auto* dialogs : {c.fileDialogs_.get(), c.kitDialogs_.get()})
                 if (dialogs != nullptr && dialogs->receive(call.args))
                     break;
             call.complete({});
         }},
    };
    return table;
}

// Compares the names one by one, with case. The pointer it returns leads into the static table, so
// it stays valid; an unknown name gives null.
const PanelController::NativeFunction* PanelController::findNativeFunction(const juce::String& name) {
    for (const auto& function : nativeFunctions())
        if (name == juce::StringRef(function.name))
            return &function;
    return nullptr;
}

// False means only that the name is unknown, and then the completion is not called. With a known
// name the result is true, even when too few arguments kept the handler from running. The Call is
// a temporary that ends when the handler returns, so a handler that answers later must keep its
// own copy of the completion.
bool PanelController::call(PageId page, const juce::String& name, const juce::Array<juce::var>& args,
                           Completion completion) {
    const auto* function = findNativeFunction(name);
    if (function == nullptr)
        return false;
    if (args.size() < function->minimumArguments)
        completion({});
    else
        function->handler(*this, Call{page, args, completion});
    return true;
}

// Carries out one action given as text, with its value after the first colon: "zoom:1.25" gives
// "1.25", and a text with no colon gives an empty value. An action that matches no branch does
// nothing; "gm:2" is one, since the on and off actions are compared whole.
void PanelController::appAction(const juce::String& action) {
    const auto parameter = action.fromFirstOccurrenceOf(":", false, false);
    const bool standalone = processor_.isStandalone();
    // Posts a job to the message loop, so that it runs after the present call has returned. The
    // jobs capture this, so each runs only if alive_ still exists and holds true; otherwise it is
    // dropped.
    const auto later = [this](std::function<void()> job) {
        juce::MessageManager::callAsync([alive = std::weak_ptr<bool>(alive_), job = std::move(job)] {
            if (const auto still = alive.lock(); still && *still)
                job();
        });
    };

    if (action.startsWith("size:")) {
        // The width becomes a scale of the 1152 base: 1440 gives 1.25, and the limits 576 and 2304
        // give 0.5 and 2. Text that is not a number reads as 0 and so ends at 576.
        const int width = juce::jlimit(576, 2304, parameter.getIntValue());
        later([this, width] {
            if (hooks_.applyScale)
                hooks_.applyScale(static_cast<float>(width) / 1152.0f);
        });
    } else if (action.startsWith("zoom:")) {
        auto scale = parameter.getFloatValue();
        // NaN becomes 1 because the limits would not catch it; 3 becomes 2.
        scale = std::isnan(scale) ? 1.0f : juce::jlimit(0.5f, 2.0f, scale);
        later([this, scale] {
            if (hooks_.applyScale)
                hooks_.applyScale(scale);
        });
    } else if (action.startsWith("ui:")) {
        if (const auto change = settings_.apply(parameter)) {
            // uiObject_ is made from the settings, so it is made again after each accepted change;
            // otherwise it would still hold the earlier ones.
            uiObject_ = settings_.makeUiObject();
            startLast_ = change->after;
            if (standalone && change->after != change->before && hooks_.saveAppState)
                hooks_.saveAppState(change->after);
        }
    } else if (action == "outputs:main" || action == "outputs:sep") {
        if (processor_.isMultiOutputCapable()) {
            const bool on = action == "outputs:sep";
            // The old value has to be read before the new one is set, or the two could not be
            // compared. Choosing the option already in force then leaves the host untold.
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
        // setValueNotifyingHost() takes a normalised value, so the 1 or 0 is first converted from
        // the parameter's own range.
        if (auto* noteMap = processor_.state().getParameter("note_map"))
            noteMap->setValueNotifyingHost(noteMap->convertTo0to1(action == "gm:1" ? 1.0f : 0.0f));
    } else if (action == "keys:0" || action == "keys:1") {
        // Only a plug-in asks for the keyboard this way; the standalone's view is made with
        // Keys::OnClick.
        if (!standalone && hooks_.setKeyboardWanted)
            hooks_.setKeyboardWanted(action == "keys:1");
    } else if (action == "reset") {
        // The reset is done at once and the reload is posted, so the pages load again with
        // everything already at its new values.
        resetEverything();
        later([this] {
            if (hooks_.reloadPanel)
                hooks_.reloadPanel();
        });
    } else if (action == "audio") {
        // This and the two branches below concern the standalone's own audio and clock, so inside
        // a plug-in host they do nothing.
        if (standalone && hooks_.openAudioSettings)
            hooks_.openAudioSettings();
    } else if (action.startsWith("sync:")) {
        if (standalone && hooks_.chooseSync)
            hooks_.chooseSync(parameter);
    } else if (action == "sendClock:0" || action == "sendClock:1") {
        if (standalone && hooks_.sendClock)
            hooks_.sendClock(action == "sendClock:1");
    }
}

// Starts a file action for a page and passes its completion on to the runner. State saving and
// loading are turned away here, before the runner, when a host holds the state.
void PanelController::runFileAction(PageId page, const juce::Array<juce::var>& args,
                                    FileActions::Completion completion) {
    // A plug-in's whole state belongs to its host.
    const auto command = textArgument(args, 0);
    if ((command == "stateSave" || command == "stateLoad") && !processor_.isStandalone()) {
        // A refusal is still answered, so a page waiting for its reply is not left hanging. The
        // completion may be null, as it is for the "save" and "load" actions.
        if (completion)
            completion(fileReply({}));
        return;
    }
    // The page is recorded only while the runner is idle. A second page calling during an open
    // dialog would otherwise become the owner of the first page's dialogs. It is recorded before
    // run(), so that it is already right when a dialog opens.
    if (!fileActions_->isBusy())
        fileActionPage_ = page;
    fileActions_->run(args, std::move(completion));
}

// Sets the parameters to their defaults through the host, so that the host follows each change,
// and leaves "note_map" as the user has it. The first factory kit, an empty current pattern and a
// new bank come next; the bank takes the stored patterns, their names and the song with it.
void PanelController::resetEverything() {
    for (auto* parameter : parameters_)
        if (parameter->getParameterID() != "note_map")
            parameter->setValueNotifyingHost(parameter->getDefaultValue());
    processor_.kitState().resetToFirstFactoryKit();
    processor_.setPattern(korvo::Pattern());
    processor_.setBank(korvo::PatternBank{});
}

} // namespace halden
