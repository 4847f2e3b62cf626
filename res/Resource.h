// Resource identifiers, shared by the Windows resource script and the C++ code.
// Plain macros because the resource compiler reads this file too.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_QRD20_INSTALLER_DIALOG 102
#define IDR_MAINFRAME 128

#define IDC_SERIAL_EDIT 1000
#define IDC_SERIAL_LABEL 1001
#define IDC_PROGRESS 1005
#define IDC_STATUS 1011
#define IDC_PROCEDURE 1012
#define IDC_INSTALL_UPGRADE_NOW 1013

// System-menu command of the About item; the system reserves the low four bits.
#define IDM_ABOUTBOX 0x0010

#define QRD_FILE_VERSION 1, 0, 0, 1
#define QRD_FILE_VERSION_TEXT "1.0.0.1"
#define QRD_FILE_DESCRIPTION "QRD 20 Installer"

// String 101, the About item of the window menu.
#define QRD_STR_ABOUTBOX "&About QRD 20 Installer..."

// Statics that nothing addresses.
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
