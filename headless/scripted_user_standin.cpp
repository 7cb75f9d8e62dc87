// The scripted user off Windows: the actions go to the Win32 stand-in's script, which the
// modal dialogs, file choosers and message boxes of the stand-in take one by one.
#ifndef _WIN32

#include "scripted_user.h"

#include "zetwin32.h"

namespace {

win32stub::Action::Kind StandInKind(UserAction::Kind kind) {
    switch (kind) {
        case UserAction::Click: return win32stub::Action::Click;
        case UserAction::SetCheck: return win32stub::Action::SetCheck;
        case UserAction::SelectItems: return win32stub::Action::SelectItems;
        case UserAction::ChooseFile: return win32stub::Action::ChooseFile;
        case UserAction::CancelFile: return win32stub::Action::CancelFile;
        case UserAction::AckMessage: return win32stub::Action::AckMessage;
        case UserAction::Escape: return win32stub::Action::Escape;
        case UserAction::CloseBox: return win32stub::Action::CloseBox;
    }
    return win32stub::Action::Escape;
}

class StandInUser : public ScriptedUser {
public:
    void Play(const std::vector<UserAction>& actions) override {
        win32stub::ScriptClear();
        win32stub::ClearMessageBoxLog();
        played = static_cast<int>(actions.size());
        for (const UserAction& a : actions) {
            win32stub::Action s;
            s.kind = StandInKind(a.kind);
            s.id = a.id;
            s.checked = a.checked;
            s.items = a.items;
            s.path = a.path;
            win32stub::ScriptPush(s);
        }
    }

    std::vector<std::string> MessagesShown() override {
        std::vector<std::string> texts;
        for (const win32stub::MessageBoxRecord& r : win32stub::MessageBoxLog()) texts.push_back(r.text);
        return texts;
    }

    std::vector<std::string> MessageCaptions() override {
        std::vector<std::string> captions;
        for (const win32stub::MessageBoxRecord& r : win32stub::MessageBoxLog()) captions.push_back(r.caption);
        return captions;
    }

    int ActionsTaken() override { return played - static_cast<int>(win32stub::ScriptRemaining()); }

    // Actions that the dialog did not need (an acknowledgement kept ready for a refusal
    // that did not come) must not reach a later dialog.
    void Finish() override { win32stub::ScriptClear(); }

private:
    int played = 0;
};

}  // namespace

std::unique_ptr<ScriptedUser> MakeScriptedUser() { return std::make_unique<StandInUser>(); }

#endif  // _WIN32
