#pragma once

// The main window in plain Win32, built from Form1Layout and Form1Controls, over the
// toolkit-free TForm1.

#include "ApplicationWindow.h"
#include "Layout.h"
#include "Unit1.h"

#include <windows.h>

#include <functional>
#include <string>

class TForm1Window : private TForm1Controls
{
public:
    // Creates the window and its controls, then calls `beforeDiscovery` and runs discovery; the
    // window is not shown yet. The program binds the card library in `beforeDiscovery`, so that
    // its host starts while the window is made rather than before.
    explicit TForm1Window(const std::function<void()> &beforeDiscovery = {});
    ~TForm1Window();
    TForm1Window(const TForm1Window &) = delete;
    TForm1Window &operator=(const TForm1Window &) = delete;

    // Shows the window with the focus on "Konec"; then tells in a box, if discovery ended the
    // library's use, why.
    void Show(int showCommand = SW_SHOWNORMAL);

    // Tells the user, in a modal box owned by this window, why the card library did not bind;
    // returns once the box is closed.
    void ShowLibraryFailure(const std::string &text);
    // The same for a card library that a handler's call ended (TFormOutcome::CallFailure), if one
    // did.
    void ShowCallFailure(const TFormOutcome &outcome);
    // Shows the warning a handler's outcome carries, if any, in a modal box.
    void ShowWarning(const TFormOutcome &outcome);
    // Both boxes an outcome may call for: the library's end, then the warning.
    void ShowOutcome(const TFormOutcome &outcome);

    HWND Handle() const { return window; }
    HWND ApplicationHandle() const { return application.Handle(); }
    // A control by its name in Form1Controls.
    HWND Control(const char *name) const;
    TForm1 &Form() { return form; }

private:
    int RoutingPosition(int slot) const override;
    void SetRoutingPosition(int slot, int position) override;
    void ClearCards() override;
    void AppendCard(const std::string &text) override;
    void SelectCard(int position) override;
    int SelectedCard() const override;
    void SetStatusText(const std::string &text) override;
    void CloseWindow() override;
    void KeepAlive(bool show) override;

    void CreateControls();
    HWND CreateControl(const TControlLayout &layout, int id);
    void FitListHeights(HWND list);
    int LabelWidth(const TControlLayout &layout) const;
    void FitCardPopupToEntries();
    void StackTabStopsByTabPlace();
    void CenterOnWorkArea();
    void Command(int id, UINT code);
    void AddStatusTip(HWND bar);
    bool StatusFits() const;

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static void OnCommand(HWND hwnd, int id, HWND control, UINT code);
    static void OnClose(HWND hwnd);
    static void OnDestroy(HWND hwnd);
    static void OnSysCommand(HWND hwnd, UINT command, int x, int y);
    static void OnActivate(HWND hwnd, UINT state, HWND other, BOOL minimized);
    static LRESULT OnNotify(HWND hwnd, int id, NMHDR *notification);

    TApplicationWindow application;
    HWND window = nullptr;
    HWND lastFocus = nullptr; // given back when the window is activated again
    HFONT font = nullptr;
    HWND statusTip = nullptr;
    std::wstring statusText; // the whole of what the status bar shows
    int dpi = 96;
    // How the first list's field was fitted: from this field and closed height to the wanted
    // height, the field it ended with.
    struct TFieldFit
    {
        int FromField = -1;
        int FromHeight = -1;
        int Wanted = -1;
        int Field = -1;
    } listFieldFit;
    TForm1 form;
    TFormOutcome created;      // discovery's
    bool closePending = false; // asked to close while a handler ran
};
