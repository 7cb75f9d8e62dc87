// The user of the headless host: the actions a person takes in the exporter's dialogs, played
// in order. Off Windows they go to the Win32 stand-in's scripted user; on Windows a helper
// thread performs them on the real dialogs as window messages.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct UserAction {
    enum Kind {
        Click,        // press button `id` (check boxes toggle)
        SetCheck,     // set check box `id` to `checked` (a click when it differs)
        SelectItems,  // select exactly the items named `items` in list box `id`
        ChooseFile,   // answer the file chooser that is showing with `path`
        CancelFile,   // cancel the file chooser that is showing
        AckMessage,   // acknowledge the message box that is showing
        Escape,       // the Escape key
        CloseBox      // the caption's close box
    };
    Kind kind = Click;
    int id = 0;
    bool checked = false;
    std::vector<std::string> items;
    std::string path;
};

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
