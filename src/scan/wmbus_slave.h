// One wireless meter heard by the capture: its link-layer and application-layer
// addresses, the last telegram's signal strength and time, whether that
// telegram could be read, the key the user entered for it, and the variables
// decoded from its last readable telegram. A plain record; the capture fills
// it, the scan window shows it and the configuration writer saves it.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "scan/mbus_records.h"

namespace gatecraft::scan {

inline constexpr int kWirelessKeyLength = 16;

struct TSlave_wMBus {
    uint8_t Message_Type = 0;        // C field of the meter's first telegram

    // Link-layer address, as sent in the telegram's header.
    uint16_t LLA_Manufacturer = 0;
    std::string LLA_Manu_str;        // three letters
    int32_t LLA_Address = 0;         // identification, BCD digits as sent
    uint8_t LLA_Version = 0;
    uint8_t LLA_DeviceType = 0;

    // Application-layer address: the meter's identity. Equal to the link-layer
    // address when the telegram carries no separate one.
    uint16_t ALA_Manufacturer = 0;
    std::string ALA_Manu_str;
    int32_t ALA_Address = 0;
    uint8_t ALA_Version = 0;
    uint8_t ALA_DeviceType = 0;

    int8_t RSSI = 0;                 // of the last telegram
    std::chrono::system_clock::time_point DateTime{};  // last telegram processed
    bool Cripted = false;            // the last telegram was still encrypted
    bool Enable = true;              // the user keeps the meter
    bool Enable_Key = false;         // a key was entered
    std::array<uint8_t, kWirelessKeyLength> Key{};
    int RadioCrafts_Ind_Tab_Decript = -1;  // entry in the RadioCrafts key table

    std::vector<TVariable_MBus> List_Var;  // from the last readable telegram

    // The meter's node in the scan window's wireless tree; owned by the window,
    // opaque here so the record stays free of any widget type.
    void* Node = nullptr;

    // Frees every variable (a new readable telegram replaces them all).
    void Cancel_Var() { List_Var.clear(); }
};

}  // namespace gatecraft::scan
