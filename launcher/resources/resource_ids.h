// Resource identifiers of the launcher, shared by the resource script and the
// code. The numbers are part of the launcher's outside: an engine may load the
// same strings through the module handle it receives.
#pragma once

// String table: the launcher's German messages.
#define IDS_ARCHIVE_DAMAGED 1       // ARCHIVE resource missing or unusable
#define IDS_DECOMPRESSION_FAILED 2  // extraction ended with a failure
#define IDS_NO_TEMP_DIRECTORY 3     // %s: the last candidate path
#define IDS_ERROR_TITLE 4           // title of every error box
#define IDS_ENGINE_MISSING 5        // %s: the engine library's file name
#define IDS_PREPARING_PRODUCT 6     // %s: the product name; progress caption
#define IDS_NO_SPACE 7              // %s: the temporary directory
#define IDS_ALREADY_RUNNING 8       // another launcher of the product runs
#define IDS_REGISTRY_NOT_WRITABLE 9 // the registry write test failed

// Dialogs: 800 the progress dialog, 801 a variant with a custom progress
// control class, carried but not used.
#define IDD_PROGRESS 800
#define IDD_PROGRESS_CUSTOM 801
#define IDC_PROGRESS_BAR 801

// The icon of the executable and of the progress dialog.
#define IDI_SETUP 900
