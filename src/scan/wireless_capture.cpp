// The capture's state machine, one function per stage, and the telegram
// handler of the listener thread.
#include "scan/wireless_capture.h"

#include <algorithm>
#include <memory>

#include "common/gateway_interface.h"

namespace gatecraft::scan {
namespace gw = gatecraft::gateway;

namespace {

// N1 and N2 are the narrow-band modes, which have three fewer set-up registers and are skipped in
// step_telit.
bool narrowband(int mode) { return mode == kModeN1 || mode == kModeN2; }

// For example, at_register(400, 3) gives "ATS400=3\r".
std::string at_register(int reg, int value) {
    return "ATS" + std::to_string(reg) + "=" + std::to_string(value) + "\r";
}

// The Telit set-up: each even step sends its command, the odd step after it
// waits for "OK\r". Narrow-band modes skip the registers they do not have.
struct TelitCommand {
    int step;
    std::string_view text;  // empty: built from the mode or channel
};
// These are 17 rows for the even steps 100 to 132; steps 104 and 110 take their value from
// wmbus_mode_ and radio_channel_, and the odd step 133 waits for the OK after ATO.
constexpr TelitCommand kTelitSetup[] = {
    {100, "+++"},         {102, "ATR\r"},       {104, ""},            {106, "ATS401=0\r"},
    {108, "ATS402=191\r"}, {110, ""},           {112, "ATS421=0\r"},  {114, "ATS422=3\r"},
    {116, "ATS430=5\r"},  {118, "ATS431=5\r"},  {120, "ATS440=0\r"},  {122, "ATS441=0\r"},
    {124, "ATS442=0\r"},  {126, "ATS452=0\r"},  {128, "ATS453=0\r"},  {130, "ATS454=0\r"},
    {132, "ATO\r"},
};

}  // namespace

// Any mode that is not listed, including T itself, keeps the mode byte 0x01.
std::array<uint8_t, 16> radiocrafts_configuration_block(int wmbus_mode) {
    uint8_t m = 0x01;  // mode T
    switch (wmbus_mode) {
        case kModeC: m = 0x0A; break;
        case kModeN1: m = 0x11; break;
        case kModeN2: m = 0x10; break;
        case kModeS: m = 0x03; break;
        default: break;
    }
    // register/value pairs: mode, 04 00, 05 01, 12 01, 16 17, 3A 01, 3D 02, 37 01
    return {0x03, m, 0x04, 0x00, 0x05, 0x01, 0x12, 0x01, 0x16, 0x17, 0x3A, 0x01, 0x3D, 0x02, 0x37, 0x01};
}

// This gives 17 commands, or 14 in N1/N2, matching the steps that step_telit skips at 111, 123 and
// 129.
int telit_setup_commands(int wmbus_mode) {
    // the narrow-band modes lack three of the registers
    return static_cast<int>(std::size(kTelitSetup)) - (narrowband(wmbus_mode) ? 3 : 0);
}

std::string capture_progress_text(const CaptureProgress& progress, const TextSource& texts) {
    std::string text;
    const bool counting = progress.phase == CapturePhase::setup || progress.phase == CapturePhase::key_loading;
    if (counting) {
        text = texts[progress.phase == CapturePhase::setup ? kTextSetupProgress : kTextKeyProgress] +
               std::to_string(progress.done);
        if (progress.total > 0) {
            // Done is capped at total, so 20 of 17 shows 100 %; 5 of 17 shows 500 / 17 = 29 %
            // through integer division.
            const int percent = std::min(progress.done, progress.total) * 100 / progress.total;
            text += " / " + std::to_string(progress.total) + " (" + std::to_string(percent) + " %)";
        }
    }
    // The full-list notice is shown in every phase, even outside a scan, and is set apart by three
    // spaces when progress text comes before it.
    if (progress.list_full) text += (text.empty() ? "" : "   ") + texts[kTextMeterListFull];
    return text;
}

TWirelessCapture::TWirelessCapture(TMBusScanDecode& engine) : engine_(engine) {}

TWirelessCapture& attach_wireless_capture(TMBusScanDecode& engine) {
    auto capture = std::make_unique<TWirelessCapture>(engine);
    TWirelessCapture& ref = *capture;
    // Ownership passes to the engine; the returned reference points at the object the engine now
    // holds.
    engine.set_wireless(std::move(capture));
    return ref;
}

// ---- The window's interface -----------------------------------------------------

bool TWirelessCapture::Start_Scan_Wireless(TSelectHard, const std::string& IP_COM, uint16_t Port, int wMBus_Mode,
                                           int wMBus_Radio_Channel, bool RemoteTimeout, WirelessNotify Proc_Wireless,
                                           bool) {
    // A second capture is refused while any scan is running; nothing is reset in that case.
    if (engine_.FInScan()) return false;
    {
        // The worker reads these under state_mutex_ in step(), so they are written under the same
        // lock.
        std::lock_guard lock(state_mutex_);
        wmbus_mode_ = wMBus_Mode;
        radio_channel_ = wMBus_Radio_Channel;
        port_wireless_ = Port;
    }
    {
        std::lock_guard lock(meters_mutex_);
        // on_telegram copies the callback under meters_mutex_, so it is replaced under that lock.
        notify_ = std::move(Proc_Wireless);
    }
    // Every flag from an earlier capture is cleared before the activity starts, so the listener
    // and progress() never see the old module, failure or key state.
    receive_.store(false);
    module_known_.store(false);
    failure_.store(CaptureFailure::none);
    commands_sent_.store(0);
    setup_total_.store(0);
    key_loading_.store(false);
    key_state_.store(KeyLoadState::none);
    list_full_.store(false);
    if (!engine_.begin_activity(TMBusType::mtWireless, IP_COM, Port, RemoteTimeout)) return false;
    // A port that cannot be bound (taken, or below 1024 for a normal user)
    // hears nothing: said as such, not as a converter that does not answer.
    if (!engine_.channel_error().empty()) {
        // A channel error ends the activity at once, and the failure is reported as channel rather
        // than no_analyzer.
        engine_.end_activity();
        failure_.store(CaptureFailure::channel);
        engine_.set_FResult(kResultNoAnalyzer);
        return false;
    }
    return true;
}

bool TWirelessCapture::listening() const {
    const int s = engine_.Step_Scan();
    // Listening means the worker is at its module's resting step; before the module is known,
    // radio_module_ may still hold an older value.
    return engine_.FInScan() && engine_.MBusType() == TMBusType::mtWireless &&
           (radio_module_.load() == TRadioModule::rmTelit ? s == kStepTelitListening : s == kStepRcListening);
}

CaptureProgress TWirelessCapture::progress() const {
    CaptureProgress p;
    p.list_full = list_full_.load();
    if (!engine_.FInScan()) return p;
    p.done = commands_sent_.load();
    // Ending is tested first, so a stop during a key load reports ending. Key loading is tested
    // before listening because the key steps leave the listening step.
    if (engine_.Step_Scan() >= kStepWirelessEnding) {
        p.phase = CapturePhase::ending;
    } else if (key_loading_.load()) {
        p.phase = CapturePhase::key_loading;
        p.total = radio_module_.load() == TRadioModule::rmTelit ? kTelitKeyCommands : kRcKeyCommands;
    } else if (listening()) {
        p.phase = CapturePhase::listening;
        // While listening, the command count means nothing, so it is shown as 0.
        p.done = 0;
    } else {
        p.phase = CapturePhase::setup;
        p.total = setup_total_.load();
    }
    return p;
}

KeyLoad TWirelessCapture::key_load() const {
    // Because key_meter_ is stored before key_state_ in Insert_Wireless_Key, a "loading" state
    // seen here has its meter index already stored.
    const KeyLoadState state = key_state_.load();  // published last: read first
    return {key_meter_.load(), state};
}

void TWirelessCapture::set_key_state(KeyLoadState state) {
    // key_loading_ is stored before key_state_, so the state stays the last value published.
    key_loading_.store(state == KeyLoadState::loading);
    key_state_.store(state);
}

int TWirelessCapture::Index_RadioCrafts_Position_Used() const {
    std::lock_guard lock(state_mutex_);
    return position_used_;
}

bool TWirelessCapture::Insert_Wireless_Key(int Index, const WirelessKey& Key) {
    // The key fields are read by the worker under state_mutex_ and the meter under meters_mutex_,
    // so both are held. The worker takes only the first lock, and the listener only the second.
    std::lock_guard state(state_mutex_);
    std::lock_guard meters(meters_mutex_);
    if (Index < 0 || static_cast<size_t>(Index) >= meters_.size()) return false;
    TSlave_wMBus& meter = meters_[static_cast<size_t>(Index)];
    const bool radiocrafts = radio_module_.load() == TRadioModule::rmRadioCrafts;
    // A RadioCrafts meter gets its table position once and keeps it for later keys; positions
    // count up from 1, which step 300 sets, to kRcKeyTableEntries.
    if (radiocrafts && meter.RadioCrafts_Ind_Tab_Decript < 0) {
        if (position_used_ > gw::kRcKeyTableEntries) return false;  // the module's table is full
        meter.RadioCrafts_Ind_Tab_Decript = position_used_++;
    }
    // A key is accepted only while listening; otherwise Enable_Key, Key and the worker's key
    // fields stay as they were.
    if (!listening()) return false;
    meter.Enable_Key = true;
    meter.Key = Key;
    wireless_key_ = Key;
    wireless_key_index_ = Index;
    key_table_index_ = meter.RadioCrafts_Ind_Tab_Decript;
    commands_sent_.store(0);
    key_meter_.store(Index);
    set_key_state(KeyLoadState::loading);
    // The address is kept in the order identification LSB first, manufacturer low and high,
    // version, type; RadioCrafts sends it as is, and Telit reorders it through kAddressOrder.
    const uint32_t id = static_cast<uint32_t>(meter.ALA_Address);
    key_address_ = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id >> 16),
                    static_cast<uint8_t>(id >> 24), static_cast<uint8_t>(meter.ALA_Manufacturer),
                    static_cast<uint8_t>(meter.ALA_Manufacturer >> 8), meter.ALA_Version, meter.ALA_DeviceType};
    // The step jump takes the worker out of listening; both key handlers first turn off reception,
    // so the module's replies reach the answer.
    engine_.set_Step_Scan(radiocrafts ? kStepRcKeyLoading : kStepTelitKeyLoading);
    return true;
}

std::vector<TSlave_wMBus> TWirelessCapture::wMBus_Slave_List() const {
    std::lock_guard lock(meters_mutex_);
    // Callers get a copy made under the lock, so later telegrams do not change it.
    return meters_;
}

void TWirelessCapture::with_meters(const std::function<void(std::vector<TSlave_wMBus>&)>& visit) {
    std::lock_guard lock(meters_mutex_);
    // `visit` runs with meters_mutex_ held, so the listener thread waits until it returns.
    visit(meters_);
}

void TWirelessCapture::Clear_Meter_List() {
    std::lock_guard lock(meters_mutex_);
    meters_.clear();
}

void TWirelessCapture::Set_wMBus_Enable(int meter, int variable, bool enable) {
    std::lock_guard lock(meters_mutex_);
    if (meter < 0 || static_cast<size_t>(meter) >= meters_.size()) return;
    auto& m = meters_[static_cast<size_t>(meter)];
    // A negative variable switches the whole meter; a meter or variable out of range is ignored.
    if (variable < 0) {
        m.Enable = enable;
    } else if (static_cast<size_t>(variable) < m.List_Var.size()) {
        m.List_Var[static_cast<size_t>(variable)].Enable = enable;
    }
}

// ---- The listener thread ------------------------------------------------------------

bool TWirelessCapture::takes_datagram(std::span<const uint8_t> datagram) const {
    // Once reception is on, every datagram goes to on_telegram.
    if (receive_.load()) return true;
    // Once the module is named only its own length rule tells a telegram: the
    // RadioCrafts module's 257-byte configuration dump has a Telit telegram's
    // length when it starts with FE, and must reach the answer. Before that
    // the converter's replies are texts of neither length.
    if (module_known_.load()) return is_module_telegram(datagram, radio_module_.load());
    return is_module_telegram(datagram, TRadioModule::rmTelit) ||
           is_module_telegram(datagram, TRadioModule::rmRadioCrafts);
}

void TWirelessCapture::on_telegram(std::span<const uint8_t> datagram) {
    // Before the module is known, a datagram can't be split into telegram and trailer, so it is
    // dropped.
    if (!receive_.load() && !module_known_.load()) return;  // whose trailer it carries is not known yet
    WirelessNotify notify;
    TSlave_wMBus snapshot;
    TakeInResult result;
    {
        std::lock_guard lock(meters_mutex_);
        result = take_in_telegram(datagram, radio_module_.load(), meters_, std::chrono::system_clock::now());
        if (result.outcome == TakeIn::dropped_list_full) list_full_.store(true);
        // A dropped telegram, or the lack of a callback, ends here, but a full list still sets
        // list_full_ for progress().
        if (result.outcome == TakeIn::dropped_length || result.outcome == TakeIn::dropped_list_full || !notify_)
            return;
        // The callback and the meter are copied so that the window is called after the lock is
        // released.
        notify = notify_;
        snapshot = meters_[result.index];
    }
    try {
        notify(static_cast<int>(result.index), snapshot);
    } catch (...) {
        // The window's trouble must not stop the reception.
    }
}

// ---- The worker -----------------------------------------------------------------------

uint32_t TWirelessCapture::step(uint32_t now) {
    // The whole step runs under state_mutex_, so Insert_Wireless_Key never changes the key fields
    // halfway through a sequence.
    std::lock_guard lock(state_mutex_);
    int s = engine_.Step_Scan();
    // A stop or abort sends every earlier stage to the ending steps, which leave configuration
    // mode.
    if ((engine_.FAbortScan() || engine_.FStopScan()) && s < kStepWirelessEnding) {
        engine_.set_Step_Scan(kStepWirelessEnding);
        s = kStepWirelessEnding;
    }
    // The hundreds of the step pick the stage: 0-99 start, 100s Telit set-up, 200s Telit key, 300s
    // RadioCrafts set-up, 400s RadioCrafts key, 500 and above the ending.
    if (s < 100) step_start(now);
    else if (s < 200) step_telit(now);
    else if (s < 300) step_telit_keys(now);
    else if (s < 400) step_radiocrafts(now);
    else if (s < 500) step_radiocrafts_keys(now);
    else step_end(now);
    return kStepSleepMs;
}

void TWirelessCapture::send_text(const std::string& text, int extra_ms) {
    // Each command counts toward progress, and its timeout is set before sending, so Timed_Out
    // measures from this command.
    ++commands_sent_;
    engine_.set_TimeOut_Calc(engine_.Add_TimeOut() + extra_ms);
    engine_.Send_Command(text, port_wireless_);
}

void TWirelessCapture::send_bytes(std::vector<uint8_t> bytes, int extra_ms) {
    ++commands_sent_;
    engine_.set_TimeOut_Calc(engine_.Add_TimeOut() + extra_ms);
    engine_.set_Req_Array(std::move(bytes));
    engine_.Send_Command(port_wireless_);
}

// A failure during a key load is reported as an unconfirmed key; both kinds of failure go to the
// ending steps, which still try to leave configuration mode.
void TWirelessCapture::fail() {
    if (key_loading_.load()) {
        failure_.store(CaptureFailure::key_not_confirmed);
        set_key_state(KeyLoadState::failed);
    } else {
        failure_.store(CaptureFailure::no_analyzer);
    }
    engine_.set_FResult(kResultNoAnalyzer);
    engine_.set_Step_Scan(kStepWirelessEnding);
}

// This returns true only for the expected reply. A different reply or a timeout fails the capture;
// with no reply yet it returns false, and the caller stays on its step to poll again.
bool TWirelessCapture::expect(uint32_t now, std::string_view reply) {
    if (engine_.Answer_Arrived()) {
        if (engine_.answer_equals(reply)) return true;
        fail();
    } else if (engine_.Timed_Out(now)) {
        fail();
    }
    return false;
}

bool TWirelessCapture::expect_prompt_first(uint32_t now) {
    if (engine_.Answer_Arrived()) {
        const auto answer = engine_.answer();
        // Only the first byte must be the prompt; the rest of the answer is ignored.
        if (!answer.empty() && answer[0] == gw::kRadioCraftsPrompt) return true;
        fail();
    } else if (engine_.Timed_Out(now)) {
        fail();
    }
    return false;
}

// This is used where the reply's content does not matter, so a missing reply does not fail the
// capture.
bool TWirelessCapture::any_reply_or_timeout(uint32_t now) const {
    return engine_.Answer_Arrived() || engine_.Timed_Out(now);
}

int TWirelessCapture::next_step() const { return engine_.Step_Scan() + 1; }

void TWirelessCapture::resume_reception() {
    receive_.store(true);
    // Reception resumes only after the last module command of a set-up or key load, so a key load
    // counts as loaded only here.
    if (key_loading_.load()) set_key_state(KeyLoadState::loaded);
}

// Steps 0-3: configuration mode and the module question.
void TWirelessCapture::step_start(uint32_t now) {
    switch (engine_.Step_Scan()) {
        case 0:
            // Reception is kept off so that the converter's replies reach the answer, not the
            // telegram handler.
            receive_.store(false);
            engine_.set_FResult(kResultOk);
            commands_sent_.store(0);
            send_text(std::string(gw::kEnableConfigurationMode));
            engine_.set_Step_Scan(1);
            break;
        case 1:
            if (expect(now, gw::kConfigurationEnabledReply)) engine_.set_Step_Scan(2);
            break;
        case 2:
            send_text(std::string(gw::kTypeRadioModule));
            engine_.set_Step_Scan(3);
            break;
        case 3:
            if (!engine_.Answer_Arrived()) {
                if (engine_.Timed_Out(now)) fail();
            } else if (engine_.answer_equals(gw::kRadioTelitReply)) {
                radio_module_.store(TRadioModule::rmTelit);
                // The total includes the start commands, so the counter does not restart when the
                // module's own set-up begins.
                setup_total_.store(kSetupStartCommands + telit_setup_commands(wmbus_mode_));
                // The module is stored before module_known_, so the listener never reads a known
                // flag with an older module.
                module_known_.store(true);
                engine_.set_Step_Scan(kStepTelitSetup);
            } else if (engine_.answer_equals(gw::kRadioRadioCraftsReply)) {
                radio_module_.store(TRadioModule::rmRadioCrafts);
                setup_total_.store(kSetupStartCommands + kRcSetupCommands);
                module_known_.store(true);
                engine_.set_Step_Scan(kStepRcSetup);
            } else {
                fail();
            }
            break;
        // Any other step below 100 fails the capture.
        default: fail();
    }
}

// Steps 100-134: the Telit set-up and listening.
void TWirelessCapture::step_telit(uint32_t now) {
    const int s = engine_.Step_Scan();
    // While listening, the worker only waits; telegrams arrive through on_telegram.
    if (s == kStepTelitListening) return;
    // Even steps send and step on; odd steps wait for "OK\r" to the command sent just before.
    if (s % 2 == 0) {
        const auto row = std::find_if(std::begin(kTelitSetup), std::end(kTelitSetup),
                                      [s](const TelitCommand& c) { return c.step == s; });
        if (row == std::end(kTelitSetup)) return fail();
        // For example, mode 3 at step 104 sends "ATS400=3\r".
        if (s == 104) send_text(at_register(400, wmbus_mode_));
        else if (s == 110) send_text(at_register(420, radio_channel_));
        else send_text(std::string(row->text));
        engine_.set_Step_Scan(s + 1);
        return;
    }
    if (!expect(now, gw::kTelitOk)) return;
    int next = s + 1;
    // In N1/N2 an OK at 111, 123 or 129 jumps to 114, 126 or 132, skipping the rows for registers
    // 421, 442 and 454.
    if (narrowband(wmbus_mode_) && (s == 111 || s == 123 || s == 129)) next = s + 3;
    // Step 133 is the OK to ATO, the last command, so reception resumes before the next step.
    if (s == 133) resume_reception();
    engine_.set_Step_Scan(next);
}

// Steps 200-221: the meter's address and key into the Telit module.
void TWirelessCapture::step_telit_keys(uint32_t now) {
    const int s = engine_.Step_Scan();
    if (s == 200) {
        receive_.store(false);
        send_text(std::string(gw::kTelitEscape));
        engine_.set_Step_Scan(201);
        return;
    }
    if (s % 2 == 0) {
        if (s >= 202 && s <= 216) {
            // 461/462 manufacturer low/high, 463-466 identification LSB first, 467 version, 468 type
            static constexpr int kAddressOrder[] = {4, 5, 0, 1, 2, 3, 6, 7};
            // For example, s = 202 gives i = 0, and the first address register gets
            // key_address_[4], the manufacturer low byte; s = 216 gives i = 7 and the device type.
            const int i = (s - 202) / 2;
            send_text(at_register(gw::kTelitKeyAddressRegister + i, key_address_[kAddressOrder[i]]));
        } else if (s == 218) {
            send_text(at_register(gw::kTelitKeyRegister + index_key_send_, wireless_key_[index_key_send_]));
        } else if (s == 220) {
            send_text("ATS460=5\r");
        } else {
            return fail();
        }
        engine_.set_Step_Scan(s + 1);
        return;
    }
    if (!expect(now, gw::kTelitOk)) return;
    if (s == 201) index_key_send_ = 0;
    // Steps 218 and 219 repeat once per key byte: after the OK with index 15 the index becomes 16,
    // and the load moves on to 220.
    if (s == 219 && ++index_key_send_ < 16) return engine_.set_Step_Scan(218);
    engine_.set_Step_Scan(s == 221 ? kStepTelitResume : s + 1);
}

// Steps 300-320: the RadioCrafts set-up, key-table erase and listening.
void TWirelessCapture::step_radiocrafts(uint32_t now) {
    const std::string_view prompt(">");
    switch (const int s = engine_.Step_Scan()) {
        case 300:
            // Table positions restart at 1 with every RadioCrafts set-up, because the erase below
            // empties the module's table.
            position_used_ = 1;
            send_bytes({gw::kRcConfigMode});
            engine_.set_Step_Scan(301);
            break;
        case 302: send_bytes({gw::kRcReadConfiguration}); engine_.set_Step_Scan(303); break;
        case 303:
            if (engine_.Answer_Arrived()) {
                const auto a = engine_.answer();
                // The configuration dump must have exactly the expected size and end with the
                // prompt.
                if (a.size() == gw::kRcConfigurationAnswerSize && a.back() == gw::kRadioCraftsPrompt)
                    engine_.set_Step_Scan(304);
                else
                    fail();
            } else if (engine_.Timed_Out(now)) {
                fail();
            }
            break;
        case 304: send_bytes({gw::kRcMemoryConfiguration}); engine_.set_Step_Scan(305); break;
        case 306: {
            const auto block = radiocrafts_configuration_block(wmbus_mode_);
            // Writing the configuration block gets 500 ms more than the usual timeout.
            send_bytes({block.begin(), block.end()}, 500);
            engine_.set_Step_Scan(307);
            break;
        }
        case 307:
            if (any_reply_or_timeout(now)) engine_.set_Step_Scan(308);
            break;
        case 308:
            // The erase loop is 310 key-address command, 311 prompt, 313 next entry number, 314
            // any reply, 316 eight zero bytes, 317 prompt, and back to 310. Entries 1 to
            // kRcErasedEntries are cleared, and then 310 jumps to the exit.
            erase_position_ = 0;
            send_bytes({gw::kRcMemoryEnd});
            engine_.set_Step_Scan(309);
            break;
        case 310:
            if (erase_position_ > kRcErasedEntries - 1) return engine_.set_Step_Scan(kStepRcExit);
            send_bytes({gw::kRcKeyAddress});
            engine_.set_Step_Scan(311);
            break;
        case 313:
            if (erase_position_ > kRcErasedEntries) return engine_.set_Step_Scan(kStepRcExit);
            ++erase_position_;
            send_bytes({static_cast<uint8_t>(erase_position_)}, 100);
            engine_.set_Step_Scan(314);
            break;
        case 314:
            if (any_reply_or_timeout(now)) engine_.set_Step_Scan(316);
            break;
        case 316: send_bytes(std::vector<uint8_t>(8, 0x00)); engine_.set_Step_Scan(317); break;
        case 317:
            if (expect_prompt_first(now)) engine_.set_Step_Scan(310);
            break;
        case kStepRcExit:
            send_bytes({gw::kRcExitConfig});
            engine_.set_Step_Scan(319);
            break;
        case 319:
            resume_reception();
            engine_.set_Step_Scan(kStepRcListening);
            break;
        case kStepRcListening: break;
        case 301:
        case 305:
        case 309:
        case 311:
            // a single prompt; after the key-table command the entry number follows
            if (expect(now, prompt)) engine_.set_Step_Scan(s == 311 ? 313 : s + 1);
            break;
        default: fail();
    }
}

// Steps 400-419: the meter's address and key into its RadioCrafts table entry.
void TWirelessCapture::step_radiocrafts_keys(uint32_t now) {
    const std::string_view prompt(">");
    // The entry comes from Insert_Wireless_Key and is sent as one byte.
    const auto index = static_cast<uint8_t>(key_table_index_);
    switch (const int s = engine_.Step_Scan()) {
        case 400:
            receive_.store(false);
            send_bytes({gw::kRcConfigMode});
            engine_.set_Step_Scan(401);
            break;
        case 402: send_bytes({gw::kRcKeyAddress}); engine_.set_Step_Scan(403); break;
        case 404:
        case 410:
        // The entry number goes before each of the three writes: address, key value and
        // activation.
        case 416:
            send_bytes({index}, 100);
            engine_.set_Step_Scan(s + 1);
            break;
        case 405:
        case 411:
        case 417:
            if (any_reply_or_timeout(now)) engine_.set_Step_Scan(s + 1);
            break;
        case 406: send_bytes({key_address_.begin(), key_address_.end()}); engine_.set_Step_Scan(407); break;
        case 408: send_bytes({gw::kRcKeyValue}); engine_.set_Step_Scan(409); break;
        case 412: send_bytes({wireless_key_.begin(), wireless_key_.end()}); engine_.set_Step_Scan(413); break;
        case 414: send_bytes({gw::kRcKeyActivate}); engine_.set_Step_Scan(415); break;
        case 418: send_bytes({0x00, 0x40}); engine_.set_Step_Scan(419); break;
        case 407:
        case 413:
            if (expect_prompt_first(now)) engine_.set_Step_Scan(s + 1);
            break;
        case 401:
        case 403:
        case 409:
        case 415:
            if (expect(now, prompt)) engine_.set_Step_Scan(s + 1);
            break;
        case 419:
            // After the last prompt the key load shares the set-up's exit: 318 leaves
            // configuration mode, and 319 resumes reception and marks the key loaded.
            if (expect(now, prompt)) engine_.set_Step_Scan(kStepRcExit);
            break;
        default: fail();
    }
}

// Steps 500-503: configuration mode off, three attempts at most.
void TWirelessCapture::step_end(uint32_t now) {
    switch (engine_.Step_Scan()) {
        case kStepWirelessEnding:
            // The converter's reply must reach the answer, not the telegram handler.
            receive_.store(false);
            // A key load cut short by a stop or a failure is marked interrupted, unless fail()
            // already marked it failed.
            if (key_loading_.load()) set_key_state(KeyLoadState::interrupted);
            engine_.set_Count_Disable_Analyzer(0);
            // Stop and abort are cleared so they do not carry over into the next scan.
            engine_.clear_stop_and_abort();
            engine_.set_Step_Scan(501);
            break;
        case 501:
            // After kDisableAnalyzerAttempts unanswered or wrongly answered attempts, the activity
            // ends anyway.
            if (engine_.Count_Disable_Analyzer() >= kDisableAnalyzerAttempts) {
                engine_.set_Step_Scan(503);
                break;
            }
            engine_.set_Count_Disable_Analyzer(engine_.Count_Disable_Analyzer() + 1);
            send_text(std::string(gw::kDisableConfigurationMode));
            engine_.set_Step_Scan(502);
            break;
        case 502:
            // A wrong reply or a timeout sends the worker back to 501 for another attempt.
            if (engine_.Answer_Arrived() && engine_.answer_equals(gw::kConfigurationDisabledReply))
                engine_.set_Step_Scan(503);
            else if (engine_.Answer_Arrived() || engine_.Timed_Out(now))
                engine_.set_Step_Scan(501);
            break;
        case 503:
            engine_.end_activity();
            break;
        default:
            // Any other step from 500 up restarts the ending.
            engine_.set_Step_Scan(kStepWirelessEnding);
    }
}

}  // namespace gatecraft::scan
