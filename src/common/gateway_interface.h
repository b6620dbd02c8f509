// Everything the system exchanges with the gateway, named once. The compiler,
// the loader, the scan engine and the simulated gateway include this header so
// no number the gateway relies on is written twice.
#pragma once

#include <cstdint>
#include <string_view>

namespace gatecraft::gateway {

// ---- Serial bootloader (boot mode set by the gateway's switch) -------------
inline constexpr int kBootBaudRate = 115200;      // 8N1, no flow control
inline constexpr int kBootBlockSize = 128;        // bytes carried by one command
inline constexpr std::string_view kBootCmdWrite = "02";
inline constexpr std::string_view kBootCmdRead = "03";
inline constexpr std::string_view kBootAck = "O.K.";  // at reply positions 3 to 6 (1-based)
inline constexpr int kBootAckPosition = 3;            // 1-based position of the 'O'

inline constexpr uint32_t kProtectionWordAddress = 0x3F000;
inline constexpr uint32_t kFirmwareRegionStart = 0x4000;
inline constexpr uint32_t kFirmwareRegionEnd = 0x23FFF;      // inclusive
inline constexpr uint32_t kConfigurationRegionStart = 0x24000;
inline constexpr uint32_t kConfigurationRegionEnd = 0x27FFF;  // inclusive

// ---- UDP control and analyzer channel ---------------------------------------
inline constexpr uint16_t kAnalyzerPort = 10000;
inline constexpr std::string_view kEnableAnalyzerMode = "Orvane_Enable_Analyzer_Mode";
inline constexpr std::string_view kDisableAnalyzerMode = "Orvane_Disable_Analyzer_Mode";
inline constexpr std::string_view kNoSlaveReply = "NO_SLAVE\n\r";

// ---- UDP wireless configuration channel --------------------------------------
inline constexpr uint16_t kDefaultWirelessPort = 502;

// ---- Network loader ------------------------------------------------------------
inline constexpr uint16_t kNetloaderApplicationPort = 10000;
inline constexpr uint16_t kNetloaderBootPort1 = 2008;
inline constexpr uint16_t kNetloaderBootPort2 = 2007;

}  // namespace gatecraft::gateway
