// A picture control for pictures that come from outside (a user's picture
// from the account server): BMP, GIF, JPEG, PNG or icon bytes, decoded by
// CGifPlayer (gifplayer.h) with the bytes and the picture size capped. An
// animated GIF plays on a timer of the window's own thread. Without a
// picture the control paints icon 154 on white. CUserPictureStatic shows a
// stored user picture.
#pragma once

#include <wx/timer.h>
#include <wx/window.h>

#include <functional>
#include <string>
#include <vector>

#include "controls/pictures/gifplayer.h"
#include "platform/wintypes.h"

class CGifStatic : public wxWindow {
public:
    CGifStatic(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize);
    ~CGifStatic() override;

    BOOL Load(const void* data, size_t size);
    BOOL LoadFile(const std::string& path);
    void Unload();
    void Stop();
    bool IsAnimatedGif() const { return m_player.IsAnimated(); }
    bool IsPlaying() const { return m_timer.IsRunning(); }
    wxSize GetPictureSize() const { return m_player.GetSize(); }
    const CGifPlayer& GetPlayer() const { return m_player; }

protected:
    void OnPaint(wxPaintEvent&);
    // Plays a picture just loaded, when it is animated, and repaints.
    BOOL ShowLoaded(BOOL loaded);
    CGifPlayer m_player;

private:
    void OnTimer(wxTimerEvent&);
    wxTimer m_timer;
};

// Where a picture of its size goes in a parent (frame) of the given size:
// centred, at least 2 pixels from the left and 5 from the top, and within
// 2 pixels of the right edge and 10 of the bottom; a larger picture is
// made smaller there at its own proportions.
wxRect CenteredPictureRect(const wxSize& parent, const wxSize& picture);

// The open dialog's filter of the picture kinds the program reads (the
// file chooser tells letter case apart, so both forms are listed).
inline constexpr const char* kPictureFilter =
    "所有支持的图片 (*.bmp;*.gif;*.jpg;*.jpeg;*.png)|"
    "*.bmp;*.gif;*.jpg;*.jpeg;*.png;*.BMP;*.GIF;*.JPG;*.JPEG;*.PNG|"
    "所有文件 (*.*)|*";

// A user's stored picture, else the program's default picture (Data/kx.bmp)
// for a stored user (id > 0), else nothing. While clickable it shows the
// hand cursor, and a click either lets the user choose a new picture file,
// which it shows centred in its parent and whose path it keeps (open mode),
// or writes the shown user's stored bytes, as they are, to a file the user
// chooses (save mode).
class CUserPictureStatic : public CGifStatic {
public:
    // Asks for a file (the system's open or save dialog by default): TRUE
    // with the chosen path when the user confirms.
    using FileChooser =
        std::function<bool(wxWindow* parent, bool save, const std::string& defaultName,
                           const std::string& filter, std::string& chosen)>;

    CUserPictureStatic(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                       const wxSize& size = wxDefaultSize);

    BOOL ShowUserPicture(CDataStore& store, int userId);
    // The size its owner centres it by: the picture's, or 16 x 16 while
    // none is loaded (the control then paints its icon).
    wxSize GetShownSize() const;

    void SetClickable(BOOL clickable);
    BOOL IsClickable() const { return m_bClickable; }
    void SetSaveMode(BOOL save) { m_bSaveMode = save; }
    BOOL IsSaveMode() const { return m_bSaveMode; }
    void SetFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }
    // The file chosen by the last click in open mode ("" when none loaded).
    const std::string& GetPicturePath() const { return m_strPicturePath; }
    // The proposed name of the save dialog: the account name, with the
    // nickname in brackets when there is one.
    const std::string& GetSaveName() const { return m_strSaveName; }
    // The shown user's stored picture bytes.
    const std::vector<BYTE>& GetUserPictureBytes() const { return m_userPicture; }
    // What a click does.
    void OnClick();

private:
    void OnLeftDown(wxMouseEvent& event);
    bool Choose(bool save, const std::string& defaultName, const std::string& filter,
                std::string& chosen);

    BOOL m_bClickable = TRUE;
    BOOL m_bSaveMode = FALSE;
    std::string m_strPicturePath;
    std::string m_strSaveName;
    std::vector<BYTE> m_userPicture;
    FileChooser m_chooser;
};
