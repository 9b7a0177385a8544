#pragma once
#include <functional>

#include <QString>

#include "ReleaseFeed.hpp"

namespace quenlark::shell::update {

// Everything the update check shows the user. The application's dialogs implement it
// (UpdateDialogs); tests answer it without a person. Nothing here blocks: answers come back
// through the callbacks on the main thread.
class UpdatePrompt {
public:
    virtual ~UpdatePrompt() = default;

    // Offers `release` in place of `currentVersion`; `answer(true)` to install it.
    virtual void offer(const Release& release, const QString& currentVersion,
                       std::function<void(bool install)> answer) = 0;
    // The download has started; `cancel` stops it.
    virtual void showProgress(const Release& release, std::function<void()> cancel) = 0;
    virtual void setProgress(qint64 received, qint64 total) = 0;  // total: -1 while unknown
    virtual void hideProgress() = 0;
    // An accepted install cannot go on; `message` says why.
    virtual void showFailure(const QString& message) = 0;
};

}  // namespace quenlark::shell::update
