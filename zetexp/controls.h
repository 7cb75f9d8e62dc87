// Thin wrappers of the options dialog's controls: a list box whose items carry a scene node,
// and a static text that shows a path. They hold the control's window, bound at each
// initialisation of the dialog, and are valid while that dialog exists.
#pragma once

#include <vector>

#include "zetwin32.h"

class ListBoxControl {
public:
    void Attach(HWND control) { window = control; }
    HWND Window() const { return window; }
    // Adds an item; in a sorted list box the result is the item's place in sorted order.
    int AddString(const char* text) {
        return static_cast<int>(SendMessageA(window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
    }
    void SetItemDataPtr(int index, void* data) {
        SendMessageA(window, LB_SETITEMDATA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(data));
    }
    void* GetItemDataPtr(int index) const {
        return reinterpret_cast<void*>(SendMessageA(window, LB_GETITEMDATA, static_cast<WPARAM>(index), 0));
    }
    int GetSelCount() const { return static_cast<int>(SendMessageA(window, LB_GETSELCOUNT, 0, 0)); }
    // Indices of at most maxItems selected items, ascending.
    std::vector<int> GetSelItems(int maxItems) const {
        std::vector<int> items(static_cast<std::size_t>(maxItems > 0 ? maxItems : 0));
        if (items.empty()) return items;
        LRESULT n = SendMessageA(window, LB_GETSELITEMS, static_cast<WPARAM>(maxItems),
                                 reinterpret_cast<LPARAM>(items.data()));
        items.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return items;
    }

private:
    HWND window = nullptr;
};

class StaticControl {
public:
    void Attach(HWND control) { window = control; }
    HWND Window() const { return window; }
    void SetText(const char* text) { SetWindowTextA(window, text); }

private:
    HWND window = nullptr;
};
