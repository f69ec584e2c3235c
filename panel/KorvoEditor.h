#pragma once

#include "KorvoProcessor.h"
#include "PanelService.h"
#include "PanelView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace halden {

// The processor's editor: one web view showing the panel, sized by the
// panel's scale within its limits (a fixed 1.6 aspect ratio in plug-in
// hosts). It serves the panel over this machine's loopback and rebuilds the
// view, at most three times, when the page's web content ends.
class KorvoEditor final : public juce::AudioProcessorEditor {
  public:
    static constexpr int kBaseWidth = 1152, kBaseHeight = 720;
    static constexpr int kMinWidth = 576, kMinHeight = 360, kMaxSize = 8192;

    explicit KorvoEditor(KorvoProcessor& korvo);
    ~KorvoEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Resizes to the base size times the scale (0.5 to 2).
    void applyScale(float scale);
    void setKeyboardWanted(bool wanted);

    PanelController& controller() { return service_->controller(); }
    // The panel's address, for a browser beside the window.
    juce::String pageUrl() const { return service_->pageUrl(); }
    PanelView* panel() { return panel_.get(); }
    int restartCount() const { return restartCount_; }

  private:
    PanelHostHooks makeHooks();
    void makePanel();
    void rebuildPanel();
    bool isFullScreen() const;

    KorvoProcessor& processor_;
    std::unique_ptr<PanelService> service_;
    std::unique_ptr<PanelView> panel_;
    int restartCount_ = 0;
    bool constructed_ = false;
};

} // namespace halden
