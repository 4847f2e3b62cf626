// The two dialog templates' captions, texts and rectangles (dialog units: x in
// quarters of the average character width, y in eighths of the character height).
// Plain macros read by both the resource compiler (the Windows dialogs) and the
// C++ table in DialogTemplates.cpp (the Qt dialogs): one layout for both.
// Saved as UTF-8; the resource script says so.
#pragma once

// The system's dialog font (with DS_SHELLFONT in the resource script): scalable, so the
// dialog is drawn sharp at any DPI.
#define QRD_DIALOG_FONT_FACE "MS Shell Dlg"
#define QRD_DIALOG_FONT_POINTS 8

// Template 102, the main dialog.
#define QRD_MAIN_CAPTION "QRD 20 Installer v2.21"
#define QRD_MAIN_SIZE 372, 188
#define QRD_MAIN_CX 372
#define QRD_MAIN_CY 188
#define QRD_RECT_PROCEDURE 12, 8, 356, 112
#define QRD_TEXT_INSTALL "Install Upgrade Now"
#define QRD_RECT_INSTALL 128, 136, 100, 14
#define QRD_TEXT_PROGRESS "Progress1"
#define QRD_RECT_PROGRESS 20, 152, 328, 14
#define QRD_RECT_STATUS 24, 172, 323, 8
#define QRD_RECT_SERIAL_EDIT 36, 136, 52, 14
#define QRD_TEXT_SERIAL_LABEL "Serial Number"
#define QRD_RECT_SERIAL_LABEL 36, 124, 56, 8

// Template 100, the About box.
#define QRD_ABOUT_CAPTION "About QRD 20 Installer"
#define QRD_ABOUT_CX 235
#define QRD_ABOUT_CY 55
#define QRD_RECT_ABOUT_ICON 8, 12, 20, 20
#define QRD_TEXT_ABOUT_VERSION "QRD 20 Installer Version 2.21"
#define QRD_RECT_ABOUT_VERSION 40, 10, 119, 8
// The notice's wording is our own.
#define QRD_TEXT_ABOUT_NOTICE \
    "Copyright © 2026 the QRD 20 Installer developers.\nFor use with the QRD 20 only."
#define QRD_RECT_ABOUT_NOTICE 40, 25, 192, 19
#define QRD_TEXT_ABOUT_OK "OK"
#define QRD_RECT_ABOUT_OK 178, 7, 50, 14
