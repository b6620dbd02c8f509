// Everything the system exchanges with the gateway, named once. The compiler,
// the loader, the scan engine and the simulated gateway include this header so
// no number the gateway relies on is written twice.
#pragma once

#include <cstddef>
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

// Frame details of the bootloader link, as the loader and the simulated
// gateway both use them.
inline constexpr int kBootAckIndex = 3;               // 0-based index of the 'O' of "O.K." in a reply
inline constexpr uint8_t kBootMemoryType = 0;         // first field of every command
inline constexpr char kBootFrameEnd = '\r';           // ends every command
inline constexpr int kBootReadCommandLength = 15;     // "00" + address(6) + "03" + "0080" + CR
inline constexpr int kBootWriteCommandLength = 273;   // the same with 256 data digits and 2 checksum digits
inline constexpr int kBootReplyMinLength = 258;       // 256 data digits + 2 checksum digits
inline constexpr int kBootAckBufferSize = 256;        // an acknowledgement longer than this is cut
inline constexpr int kBootPollMs = 10;                // loader's poll interval
inline constexpr int kBootAckMaxEmptyPolls = 1100;    // about 11 s of silence after a write
inline constexpr int kBootReplyMaxPolls = 50;         // about 0.5 s for a data reply
inline constexpr int kBootTimeoutMs = 1000;           // port read and write time-outs
inline constexpr int kBootReceiveBuffer = 4096;
inline constexpr int kBootTransmitBuffer = 2048;
// Protection words with which the device accepts writing.
inline constexpr int32_t kProtectionWordsWritable[] = {0, 27, 63};

// ---- UDP control and analyzer channel ---------------------------------------
inline constexpr uint16_t kAnalyzerPort = 10000;
inline constexpr std::string_view kEnableAnalyzerMode = "Orvane_Enable_Analyzer_Mode";
inline constexpr std::string_view kDisableAnalyzerMode = "Orvane_Disable_Analyzer_Mode";
inline constexpr std::string_view kNoSlaveReply = "NO_SLAVE\n\r";
inline constexpr std::string_view kAnalyzerEnabledReply = "\n\rAnalyzer_Mode Enabled!\n\r";
inline constexpr std::string_view kAnalyzerDisabledReply = "\n\rAnalyzer_Mode Disabled!\n\r";
// Set M-Bus line: the prefix, the baud rate as 32-bit big-endian, ',' and
// one parity byte (0 none, 2 even, 1 odd): 17 bytes.
inline constexpr std::string_view kSetLinePrefix = "Orvane_S_M:";
inline constexpr size_t kSetLineCommandSize = 17;
inline constexpr uint8_t kSetLineParityNone = 0;
inline constexpr uint8_t kSetLineParityEven = 2;
inline constexpr uint8_t kSetLineParityOdd = 1;
inline constexpr std::string_view kSetLineReply = "\n\rDone!";

// ---- UDP wireless configuration channel --------------------------------------
inline constexpr uint16_t kDefaultWirelessPort = 502;
inline constexpr std::string_view kEnableConfigurationMode = "Orvane_Enable_Configuration_Mode";
inline constexpr std::string_view kConfigurationEnabledReply = "\n\rConfiguration_Mode Enabled!\n\r";
inline constexpr std::string_view kDisableConfigurationMode = "Orvane_Disable_Configuration_Mode";
inline constexpr std::string_view kConfigurationDisabledReply = "\n\rConfiguration_Mode Disabled!\n\r";
inline constexpr std::string_view kTypeRadioModule = "Orvane_Type_Radio_Module";
inline constexpr std::string_view kRadioTelitReply = "\n\rTELIT\n\r";
inline constexpr std::string_view kRadioRadioCraftsReply = "\n\rRADIOCRAFTS\n\r";
// Telit module: AT commands answered "OK\r"; "+++" enters its command mode.
inline constexpr std::string_view kTelitOk = "OK\r";
inline constexpr std::string_view kTelitEscape = "+++";
inline constexpr int kTelitKeyAddressRegister = 461;  // 461-468: manufacturer, identification, version, type
inline constexpr int kTelitKeyRegister = 470;         // 470-485: the key bytes
// RadioCrafts module: single-byte commands answered with the prompt ">".
inline constexpr uint8_t kRadioCraftsPrompt = 0x3E;
inline constexpr uint8_t kRcConfigMode = 0x00;
inline constexpr uint8_t kRcReadConfiguration = 0x30;      // answered with 256 bytes and the prompt
inline constexpr size_t kRcConfigurationAnswerSize = 257;
inline constexpr uint8_t kRcMemoryConfiguration = 0x4D;
inline constexpr uint8_t kRcMemoryEnd = 0xFF;
inline constexpr uint8_t kRcKeyAddress = 0x42;            // key-table entry: meter address
inline constexpr uint8_t kRcKeyValue = 0x4B;              // key-table entry: key
inline constexpr uint8_t kRcKeyActivate = 0x41;
inline constexpr uint8_t kRcExitConfig = 0x58;
inline constexpr int kRcKeyTableEntries = 64;

// ---- Network loader ------------------------------------------------------------
inline constexpr uint16_t kNetloaderApplicationPort = 10000;
inline constexpr uint16_t kNetloaderBootPort1 = 2008;
inline constexpr uint16_t kNetloaderBootPort2 = 2007;

// ---- Memory images loaded by the firmware -------------------------------------
// File names in the project's bin folder.
inline constexpr std::string_view kImageBank = "bank.bin";
inline constexpr std::string_view kImageBank1 = "bank1.bin";
inline constexpr std::string_view kImageBank2 = "bank2.bin";
inline constexpr std::string_view kImageBank1Esp32 = "bank1_ESP32.bin";
inline constexpr std::string_view kImageBank2Esp32 = "bank2_ESP32.bin";

// The firmware loads an image into a fixed buffer of this size.
inline constexpr std::size_t kImageCapacity = 200000;
// Data offsets inside an image are 16-bit: the device's data area ends here.
inline constexpr std::size_t kDataAreaSize = 0x10000;

// A parameter block: 2048 bytes whose last four hold the 32-bit sum of the others.
inline constexpr std::size_t kParameterBlockSize = 2048;
inline constexpr std::size_t kParameterBlockChecksumOffset = 0x7FC;
// The device parameter record at the start of the extended bank.bin block.
inline constexpr std::size_t kDeviceParameterRecordSize = 184;
// The byte that marks the start of a network table header.
inline constexpr uint8_t kTableHeaderMark = 0x40;

// The wireless meter table of bank1: 32 entries of 32 bytes.
inline constexpr std::size_t kWirelessMeterSlots = 32;
inline constexpr std::size_t kWirelessMeterEntrySize = 32;
inline constexpr std::size_t kWirelessMeterTableSize = kWirelessMeterSlots * kWirelessMeterEntrySize;

// Device addresses of the ESP32 images: bank2_ESP32.bin is loaded at this base,
// its network tables begin after the wireless meter table it carries first.
inline constexpr uint32_t kEsp32Bank2Base = 0x310000;
inline constexpr uint32_t kEsp32NetworkTablesOffset = 1024;
inline constexpr uint32_t kEsp32NetworkTablesAddress = kEsp32Bank2Base + kEsp32NetworkTablesOffset;

// M-Bus REQ_UD2 control fields (frame count bit clear / set) and the flag
// telling the gateway to use the fixed one.
inline constexpr uint8_t kReqUd2FcbClear = 0x5B;
inline constexpr uint8_t kReqUd2FcbSet = 0x7B;
inline constexpr uint8_t kUseFixedCField = 0x80;

// The Modbus TCP port of models whose port is not configurable.
inline constexpr uint16_t kFixedModbusTcpPort = 502;

}  // namespace gatecraft::gateway
