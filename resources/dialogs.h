// The driver's dialog templates, bitmaps and cursor, and the control numbers that the code
// and the frontends address.
#pragma once

#include "platform/kernel.h"

namespace resources {

inline constexpr const char* kSampleListDialog = "FZ1SAMPLELIST";
inline constexpr const char* kProgressDialog = "PROGRESS";
inline constexpr const char* kLedDarkBitmap = "#1414";  // the face of control 414
inline constexpr const char* kLedLitBitmap = "PCNTONLED";

// FZ1SAMPLELIST
namespace sample_list {
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kHelp = 998;
inline constexpr int kVoiceList = 301;
inline constexpr int kPrompt = 302;
inline constexpr int kLeft = 110;
inline constexpr int kRight = 111;
inline constexpr int kSum = 112;
inline constexpr int kSustainLoop = 310;
inline constexpr int kReleaseLoop = 311;
}  // namespace sample_list

// PROGRESS
namespace progress {
inline constexpr int kLedPicture = 414;
inline constexpr int kPercentage = 145;
inline constexpr int kDirection = 398;
inline constexpr int kCancel = 2;
}  // namespace progress

// Registers the dialog templates, the two bitmaps and the cursor TIMECURS for the module.
void RegisterDriverResources(platform::HINSTANCE module);

}  // namespace resources
