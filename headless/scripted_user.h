// The user of the headless host: the actions a person takes in the exporter's dialogs, played
// in order. Off Windows they go to the Win32 stand-in's scripted user; on Windows a helper
// thread performs them on the real dialogs as window messages.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "user_action.h"

class ScriptedUser {
public:
    virtual ~ScriptedUser() = default;
    // Queues the actions for the next modal dialog (and the choosers and message boxes it
    // shows). A dialog still open when they run out is cancelled.
    virtual void Play(const std::vector<UserAction>& actions) = 0;
    // Texts of the message boxes shown since Play, in order, and their captions.
    virtual std::vector<std::string> MessagesShown() = 0;
    virtual std::vector<std::string> MessageCaptions() = 0;
    // How many of the played actions the dialog took before it ended; the rest were not
    // needed (an acknowledgement kept ready for a refusal that did not come).
    virtual int ActionsTaken() = 0;
    // Called after the dialog has ended: stops whatever the driver started.
    virtual void Finish() = 0;
};

// The platform's scripted user.
std::unique_ptr<ScriptedUser> MakeScriptedUser();
