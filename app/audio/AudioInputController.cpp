#include "AudioInputController.h"

namespace brivon {

const state::NotifierProvider<AudioInputController> audioInputProvider{"audioInput"};

void AudioInputController::start() {
    if (state().status == AudioInputStatus::on || state().status == AudioInputStatus::starting) return;
    setState({.status = AudioInputStatus::starting});
    // No capture service answers yet: the same outcome as a host without an audio channel.
    setState({.status = AudioInputStatus::unavailable});
}

void AudioInputController::stop() {
    setState({.status = AudioInputStatus::off});
}

void AudioInputController::toggle() {
    if (state().status == AudioInputStatus::on)
        stop();
    else
        start();
}

}  // namespace brivon
