// What a test that drives the running program from outside needs to see of
// it: a plain-text report of the windows on the screen and of the main
// frame's state (its children, tool bars, status panes, background, reading
// tabs and view, blog tree and menu bar), written on request.
//
// The report is a test setting and off by default: only when the
// environment variable QV_TEST_STATE_FILE names a file does the program
// install the request signal (SIGUSR2, which only the same user can send);
// each request rewrites that file whole. The first report is written
// unasked once the signal is taken, so a test sends none before it exists
// (the signal's default action would end the program). The report shows what the screen
// shows and changes nothing in the program.
//
// One record per line, fields separated by tabs; a rectangle is one field
// "x y w h" in screen pixels:
//   state    <number of this report>
//   display  <w h>
//   top      <i> <class> <rect> <title> <client rect> <frames drawn>
//                                              shown top-level windows
//   active   <top i or -1>                              the one with the focus
//   focus    <top i> <win i>, or -1 -1                  the window with the
//                                                       keyboard focus
//   win      <top i> <i> <parent i or -1> <class> <id> <rect> <label, the
//            text of a text box, what a mark-up label drew, or a choice's
//            chosen entry> <enabled 0/1> <client rect> <scrolls its
//            children 0/1>
//   frame    <rect> <maximized 0/1> <iconized 0/1> <refresh ticks handled>
//   tool     <bar name> <id> <icon 0/1> <control 0/1> <tip> <rect>
//   status   <field> <rect> <text>
//   background <shown 0/1> <animating 0/1> <picture rect>
//   tab      <i> <rect> <caption> <image index, -1 for none> <activity>
//   view     <content id> <mode> <program page 0/1> <loading 0/1> <address> <rect>
//            <activity>                         the active reading view
// where <activity> is four fields of a reading view, counted for its page on
// show: <page calls answered> <notices shown> <web addresses a program page
// asked for> <windows and dialogs refused>
//   tree     <blog id> <group 0/1> <bold 0/1> <rect or "- - - -"> <caption>
//   panetab  <pane id> <rect>                  the tab of a pane on the left
//   favtree  <kind> <rect or "- - - -"> <caption>  a node of the favourites tree
//   row      <list 0 items/1 favourites> <i> <header 0/1> <selected 0/1>
//            <read 0/1> <important 0/1> <rect or "- - - -"> <first column's
//            text> <title>                     the shown list of the item
//                                              list pane, its first 500 rows
//   menu     <path> <kind item|separator|submenu> <command id> <enabled 0/1>
//            <label with its mnemonic>         the menu bar; path "2.5.0" is
//                                              item 0 of item 5 of menu 2
//   popup    <i> <rect>                        a menu open on the screen (a
//                                              context, tray or tab menu), or
//                                              a choice's list, whose rows
//                                              are its entries (their texts
//                                              empty where the list draws
//                                              them itself)
//   popupitem <popup i> <rect> <enabled 0/1> <checked 0/1> <label, or "-"
//            for a separator>
//   toolkitlabel <text>                        a text shown in the toolkit's
//                                              own file chooser
#pragma once

#include <csignal>
#include <string>

class CMainFrame;

// The report of the process's windows and of the frame (null: the windows
// only). number is written on its first line.
std::string BuildTestStateReport(CMainFrame* frame, unsigned number);

// From now on the report counts the frames each top-level window draws
// (the last field of its "top" line), so that a test can tell a window
// that has been painted from one that is only mapped. Called once.
void CountTopLevelPaints();

// The file named by QV_TEST_STATE_FILE; empty when the setting is off.
std::string TestStateFile();

// The signal a test run sends for the exit command (QV_TEST_EXIT_SIGNAL set).
// Not SIGUSR1: the JavaScript engine of the web views takes that one for
// its collector's thread suspension as soon as it starts, in this process
// too, and a SIGUSR1 then lands in its handler.
inline int TestExitSignal() {
    return SIGRTMIN + 1;
}
