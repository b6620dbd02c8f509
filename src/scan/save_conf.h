// Turning what a scan found into the project's network file: one node per
// meter, one variable per decoded record, Modbus registers counted from a start
// register (for the whole save, or per node), written as a new M_Bus.xml or
// appended to the existing one.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "network/network_model.h"
#include "scan/mbus_records.h"
#include "scan/wmbus_slave.h"

namespace gatecraft::scan {

// The options the scan window collects for a save.
struct TSaveConfXML {
    int Append = 0;          // 1: append to the existing file; else create it anew
    int XML_Code_Dev = 1;    // scan device code of the model profile
    int Mod_Start = 1;       // first Modbus register of the whole save
    int Index_Baud = 0;      // kept for the window; not written
    int Index_Par = 0;       // kept for the window; not written
    int Node_ID_Type = 0;    // 0 primary address, 1 secondary address
    int SND_NKE = 0;
    int Reset_App = 0;
    int Cut_After = 3;       // frames per meter, as the scan counted them
    int StartModnode = 0;    // 1: each node starts at its own register
    std::vector<int> SMN_Array;  // start register of each node, in list order
    bool En_NodeState = false;
    bool En_IdeNum = false;
    std::filesystem::path File_Name;
};

// The nodes a save adds, in list order, with their registers counted.
Network scan_nodes_wired(const TSaveConfXML& DataIn, bool Check_BCD, const std::vector<TSlave_MBus>& slaves);
Network scan_nodes_wireless(const TSaveConfXML& DataIn, bool Check_BCD, const std::vector<TSlave_wMBus>& meters);

// Write the nodes of the list into DataIn.File_Name with the scan's own
// attributes in the scan's order (the editor reads them, and fills what the
// scan does not write with its defaults). False (and nothing written) when
// the list is empty. With Append 1 the new nodes are added after the file's
// nodes, which stay byte for byte as they were; a file that does not load,
// and anything but a regular file in the file's place, throws
// gatecraft::Error and is left as it was. The file is replaced atomically.
// `profile` is the model the file is for; the scan device code in DataIn
// decides the one attribute that depends on it.
bool Save_XML_Conf_Wired(const TSaveConfXML& DataIn, bool Check_BCD, const std::vector<TSlave_MBus>& MBus_Slave_List,
                         int profile);
bool Save_XML_Conf_Wireless(const TSaveConfXML& DataIn, bool Check_BCD,
                            const std::vector<TSlave_wMBus>& wMBus_Slave_List, int profile);

// Throws gatecraft::Error when something other than a regular file (a
// folder, a FIFO, a device, a broken link) is in the file's place: a save
// never replaces it.
void check_save_target(const std::filesystem::path& file);

// How many values a save publishes as the meter's integer without its power
// of ten: enabled values, of enabled meters, whose exponent is not 0. The
// scan writes no scale register ("ModScale" 0), so the gateway publishes the
// raw integer for them until the network editor gives them a scale register
// or float conversion.
int unscaled_variables(const std::vector<TSlave_MBus>& slaves);
int unscaled_variables(const std::vector<TSlave_wMBus>& meters);

// The file's "Cut after" index for a scan's frame count: index k means k + 1
// frames, so the editor and the compiler read back the count scanned with.
uint8_t cut_after_index(int frames);

// Registers a variable of data field `data_field` (and `nbyte` bytes when of
// variable length) occupies, and its `Dim` in the file.
int registers_of(int data_field, int nbyte);
int dim_of(int data_field);

}  // namespace gatecraft::scan
