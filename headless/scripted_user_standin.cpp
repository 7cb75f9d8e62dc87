// The scripted user off Windows: the actions go to the Win32 stand-in's script, which the
// modal dialogs, file choosers and message boxes of the stand-in take one by one.
#ifndef _WIN32

#include "scripted_user.h"

#include "zetwin32.h"

namespace {

class StandInUser : public ScriptedUser {
public:
    void Play(const std::vector<UserAction>& actions) override {
        zetwin32::ScriptClear();
        zetwin32::ClearMessageBoxLog();
        played = static_cast<int>(actions.size());
        for (const UserAction& a : actions) {
            zetwin32::Action s;
            static_cast<UserAction&>(s) = a;
            zetwin32::ScriptPush(s);
        }
    }

    std::vector<std::string> MessagesShown() override {
        std::vector<std::string> texts;
        for (const zetwin32::MessageBoxRecord& r : zetwin32::MessageBoxLog()) texts.push_back(r.text);
        return texts;
    }

    std::vector<std::string> MessageCaptions() override {
        std::vector<std::string> captions;
        for (const zetwin32::MessageBoxRecord& r : zetwin32::MessageBoxLog()) captions.push_back(r.caption);
        return captions;
    }

    int ActionsTaken() override { return played - static_cast<int>(zetwin32::ScriptRemaining()); }

    // Actions that the dialog did not need (an acknowledgement kept ready for a refusal
    // that did not come) must not reach a later dialog.
    void Finish() override { zetwin32::ScriptClear(); }

private:
    int played = 0;
};

}  // namespace

std::unique_ptr<ScriptedUser> MakeScriptedUser() { return std::make_unique<StandInUser>(); }

#endif  // _WIN32
