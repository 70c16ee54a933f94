// The link components: how the instrument driver reaches a test module on USB or the handheld
// test set on a serial line. Three in-process classes, created by class identifier:
//
//   SerialLink        ISerialLink::Open(COM port, speed index) opens the line and hands back
//                     a transport.
//   UsbLink           IUsbLink::Open(module address) opens the module's USB device and hands
//                     back a transport.
//   LinkConfigurator  ILinkConfigurator: checks and records a configuration; nothing is sent.
//
// A transport (ILinkTransport, handed out by Open) carries one command message to the module
// and, for a query, one reply message back. Both links frame their messages the same way on
// the wire (docs/link-framing.md): the framing is ours, neither link speaks a module's own wire
// protocol. Besides ILinkTransport a transport answers ILinkRegisters, ILinkRegisters2,
// ILinkIdentity, ILinkAuxiliary, ILinkNotification and ILinkUpload; a serial transport also
// answers ISerialConnect.
//
// Slots: every interface derives from IUnknown (slots 0 to 2); the slot of each member is given
// beside it. Slots that carry no operation are reserved: they keep the slots of the named
// members where their users expect them, do nothing and answer E_NOTIMPL.
//
// Threads. Every member may be called from any thread. A transport serialises whole
// transactions (a query and its reply, a register write and its acknowledgement, a speed change,
// a whole upload): one runs at a time; a thread that waits for its turn or for a reply runs the
// calls queued to its apartment meanwhile. Each transport has a reader thread, which takes
// everything the module sends, and a callback thread, which alone calls the registered
// ILinkEventSink. A status handler may therefore send commands through the same transport while
// the reader goes on. Releasing the last reference to a transport closes the line: calls still
// waiting in it (WaitForModule included) fail with LINK_E_CLOSED.
#pragma once

#include <cstddef>

#include "com/types.h"
#include "com/unknown.h"

struct ILinkTransport;
struct ILinkEventSink;
struct ILinkUploadCallback;

// ---------------------------------------------------------------------------------------
// Result codes of the links. A failed call returns one of these or a standard code
// (E_POINTER for a null pointer argument, E_INVALIDARG for an argument out of range,
// E_ACCESSDENIED when the device may not be opened, E_OUTOFMEMORY).

// No reply (or acknowledgement) came in time, and nothing else was wrong on the line; also a
// command that could not be written out in time.
inline constexpr HRESULT LINK_E_TIMEOUT = MakeHResult(0x80040A01);
// Bytes that belong to no frame arrived while the call waited, and no reply came.
inline constexpr HRESULT LINK_E_FRAMING = MakeHResult(0x80040A02);
// A frame with a wrong check value arrived while the call waited, and no reply came.
inline constexpr HRESULT LINK_E_CRC = MakeHResult(0x80040A03);
// A frame declared a length above the bound while the call waited, and no reply came; or the
// reply is larger than the caller's buffer (the reply is then dropped).
inline constexpr HRESULT LINK_E_TOOLONG = MakeHResult(0x80040A04);
// The reply started but its bytes stopped before the frame was whole.
inline constexpr HRESULT LINK_E_INCOMPLETE = MakeHResult(0x80040A05);
// The transport was closed (its last reference released) while the call waited.
inline constexpr HRESULT LINK_E_CLOSED = MakeHResult(0x80040A06);
// The line hung up or the device went away; every later call fails the same way.
inline constexpr HRESULT LINK_E_HANGUP = MakeHResult(0x80040A07);
// The device is in use: another link (in this process or another) holds it.
inline constexpr HRESULT LINK_E_BUSY = MakeHResult(0x80040A08);
// No device answers to the COM port or module address.
inline constexpr HRESULT LINK_E_NODEVICE = MakeHResult(0x80040A09);
// The transport is disabled (ILinkTransport::SetEnabled with 0).
inline constexpr HRESULT LINK_E_DISABLED = MakeHResult(0x80040A0A);
// The module answered with a reply that does not fit the request (an identity record of the
// wrong size, a refused upload block).
inline constexpr HRESULT LINK_E_PROTOCOL = MakeHResult(0x80040A0B);

// Serial speed indexes (ISerialLink::Open, ISerialConnect::SetSpeed). Any other value is
// refused with E_INVALIDARG.
inline constexpr LONG LINK_SPEED_9600 = 0;
inline constexpr LONG LINK_SPEED_57600 = 1;
inline constexpr LONG LINK_SPEED_115200 = 2;
inline constexpr LONG LINK_SPEED_9600_ALT = 3;   // 9600 bit/s as well

// ILinkTransport::GetStatus bits.
inline constexpr ULONG LINK_STATUS_READY = 0x1;   // open, enabled and not hung up

// ILinkEventSink::OnEvent values.
inline constexpr ULONG LINK_EVENT_HELLO = 1;    // the module announced itself after a restart
inline constexpr ULONG LINK_EVENT_HANGUP = 2;   // the line hung up; the transport is dead

// The module's identity record (ILinkIdentity::Read), 127 bytes on the wire in this order.
struct LinkIdentityRecord {
    USHORT number;          // the module's number
    USHORT secondNumber;
    BYTE reserved[10];
    BYTE data[113];         // identity data
};
static_assert(offsetof(LinkIdentityRecord, data) == 14);
inline constexpr ULONG LINK_IDENTITY_SIZE = 127;

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

// The USB link's opener.
struct IUsbLink : IUnknown {
    static constexpr IID iid = com::MakeGuid("90B6FE46-6819-403B-B161-683C879CCDEA");
    virtual HRESULT ReservedSlot3() = 0;   // slot 3, no operation
    virtual HRESULT ReservedSlot4() = 0;   // slot 4, no operation
    virtual HRESULT ReservedSlot5() = 0;   // slot 5, no operation
    // Slot 6. Opens the module at `moduleAddress` (bits 0-7, 8-15, 16-23, 24-31: the four
    // numbers of the initialisation text; see docs/link-framing.md for what selects the
    // device) and hands back a new transport, which the caller releases.
    virtual HRESULT Open(ULONG moduleAddress, ILinkTransport** transport) = 0;
};

// The serial link's opener.
struct ISerialLink : IUnknown {
    static constexpr IID iid = com::MakeGuid("16234D93-8F3D-4FF1-8FF6-62DF26DB9A62");
    // Slot 3. Opens "COM<comPort>" (1 to 255; the device is found as docs/serial-ports.md
    // says) at the speed of `speedIndex`, raw 8N1 without flow control, exclusively, and hands
    // back a new transport. LINK_E_NODEVICE when no device answers to the port, LINK_E_BUSY when
    // another link holds it.
    virtual HRESULT Open(LONG comPort, LONG speedIndex, ILinkTransport** transport) = 0;
};

// One message to the module, one message back.
struct ILinkTransport : IUnknown {
    static constexpr IID iid = com::MakeGuid("869AABCB-CB5F-417A-843A-AA59C18E8AE4");
    virtual HRESULT ReservedSlot3() = 0;   // slot 3, no operation
    virtual HRESULT ReservedSlot4() = 0;   // slot 4, no operation
    // Slot 5. 0 disables the transport (transfers then fail with LINK_E_DISABLED and what the
    // module sends is dropped), any other value enables it again. S_OK.
    virtual HRESULT SetEnabled(ULONG enable) = 0;
    virtual HRESULT ReservedSlot6() = 0;   // slot 6, no operation
    virtual HRESULT ReservedSlot7() = 0;   // slot 7, no operation
    // Slot 8. LINK_STATUS_READY while the line is open, enabled and not hung up.
    virtual HRESULT GetStatus(ULONG* status) = 0;
    virtual HRESULT ReservedSlot9() = 0;    // slot 9, no operation
    virtual HRESULT ReservedSlot10() = 0;   // slot 10, no operation
    // Slot 11. Sends `count` bytes (1 to 1000) as one command message; nothing comes back. The
    // message must be written out within the time its bytes need on the line plus `timeoutMs`.
    virtual HRESULT Send(const BYTE* data, ULONG count, ULONG timeoutMs) = 0;
    virtual HRESULT ReservedSlot12() = 0;   // slot 12, no operation
    // Slot 13. Sends `count` bytes (1 to 1000) as one query and receives its reply into
    // `reply`: *replySize gives the room (in) and receives the reply's size (out). The command
    // is written as Send writes it; the reply must begin within `replyTimeoutMs` after that,
    // and a reply that has begun gets the time its declared length needs on the line plus
    // `replyTimeoutMs` again. A reply that comes later is dropped, never handed to a later
    // call. On failure *replySize is 0 and `reply` may have been written.
    virtual HRESULT Query(const BYTE* data, ULONG count, ULONG timeoutMs, BYTE* reply,
                          ULONG* replySize, ULONG replyTimeoutMs) = 0;
};

// Writes one of the module's control registers; the module acknowledges each write.
struct ILinkRegisters : IUnknown {
    static constexpr IID iid = com::MakeGuid("B762452B-755D-428A-B8EE-7322232F9A51");
    // Slot 3. Writes `dataCount` bytes (1 to 64) to the register named by `addressCount` bytes
    // (1 to 8).
    virtual HRESULT Write(const BYTE* address, ULONG addressCount, const BYTE* data, ULONG dataCount) = 0;
};

// The same with the value given by value.
struct ILinkRegisters2 : IUnknown {
    static constexpr IID iid = com::MakeGuid("39C55914-4BFD-47AA-A7A9-41666E83D1A4");
    virtual HRESULT ReservedSlot3() = 0;   // slot 3, no operation
    virtual HRESULT ReservedSlot4() = 0;   // slot 4, no operation
    // Slot 5. Writes the low `valueCount` bytes (1 to 4) of `value`, low byte first.
    virtual HRESULT Write(const BYTE* address, ULONG addressCount, ULONG value, ULONG valueCount) = 0;
};

// The module's identity record.
struct ILinkIdentity : IUnknown {
    static constexpr IID iid = com::MakeGuid("45754651-9376-467A-9818-9461143B437A");
    // Slot 3. Asks the module for its identity record (LINK_E_PROTOCOL unless it is 127 bytes).
    virtual HRESULT Read(LinkIdentityRecord* record) = 0;
};

// Kept for the driver's sake; it offers no operation.
struct ILinkAuxiliary : IUnknown {
    static constexpr IID iid = com::MakeGuid("DFAFECE0-DC3A-4AC4-885F-65FFBED12690");
};

// Status reports of the module, delivered to one registered sink.
struct ILinkNotification : IUnknown {
    static constexpr IID iid = com::MakeGuid("2EB73AE7-11DF-4AC4-B898-273A460E35F4");
    // Slot 3. Registers `sink` (held until Unregister or the close of the transport) in place
    // of an earlier one; null is E_POINTER.
    virtual HRESULT Register(ILinkEventSink* sink) = 0;
    // Slot 4. Removes the sink and returns only when no call to it is in flight (called from
    // the sink itself, on the callback thread, it returns at once). Do not call it while
    // holding a lock that the sink's handlers take. S_FALSE when no sink was registered.
    virtual HRESULT Unregister() = 0;
    // Slot 5. The status bits reported: a status byte reaches the sink ANDed with the mask,
    // and not at all when nothing of it is left. The mask starts at 0xFF.
    virtual HRESULT SetMask(ULONG mask) = 0;
};

// Implemented by the driver; called only on the transport's callback thread.
struct ILinkEventSink : IUnknown {
    static constexpr IID iid = com::MakeGuid("B4142ACA-451E-4C2A-90EE-3586503072B4");
    // Slot 3. A status report: `count` bytes (one status byte as the module sends them).
    virtual HRESULT OnStatus(const BYTE* data, ULONG count) = 0;
    // Slot 4. An event of the line (LINK_EVENT_HELLO, LINK_EVENT_HANGUP).
    virtual HRESULT OnEvent(ULONG value) = 0;
};

// Told the end of an upload.
struct ILinkUploadCallback : IUnknown {
    static constexpr IID iid = com::MakeGuid("77667576-8650-4BD7-A969-7D47418D1B2D");
    // Slot 3. The module took the whole image.
    virtual HRESULT OnUploadCompleted() = 0;
    // Slot 4. The upload failed with `result`.
    virtual HRESULT OnUploadFailed(HRESULT result) = 0;
};

// Firmware: the module's state and version, and the upload of a new image.
struct ILinkUpload : IUnknown {
    static constexpr IID iid = com::MakeGuid("D208D0BD-88E2-4C41-83CF-C559C97078ED");
    // Slot 3. The module's firmware state byte (1: a valid firmware runs). Callers pass 0 and 1
    // as `unit` and `flags`.
    virtual HRESULT GetState(ULONG unit, ULONG flags, BYTE* state) = 0;
    // Slot 4. The module's firmware version text, a new BSTR the caller frees. Callers pass 0
    // and 1.
    virtual HRESULT GetVersion(ULONG unit, ULONG flags, BSTR* version) = 0;
    // Slot 5. 0 ends a running upload and refuses every later one: Upload then fails with
    // E_ABORT, and the module is told to drop what it received of the image. Any other value
    // lets uploads run again. S_OK. For a caller that is about to let the line go while another
    // thread uploads: the upload ends within the time one block needs on the line.
    virtual HRESULT CancelUpload(BYTE uploadFlag) = 0;
    // Slot 6. Sends `size` bytes of image (1 byte to 16 MiB) in acknowledged blocks; returns
    // when the module took the last block or the upload failed. A callback, when given, is
    // told the outcome before Upload returns.
    virtual HRESULT Upload(const BYTE* image, ULONG size, ILinkUploadCallback* callback) = 0;
};

// The serial connection to the handheld: its restart and its speed.
struct ISerialConnect : IUnknown {
    static constexpr IID iid = com::MakeGuid("CDDA5804-42A9-41B7-8300-0DF42D5E81DE");
    // Slot 3. Waits, without a time limit, for the handheld's hello after a restart: S_OK when
    // it came (a hello that came since the line was opened or since the last wait counts),
    // S_FALSE when the wait was cancelled, LINK_E_CLOSED or LINK_E_HANGUP when the line ended.
    virtual HRESULT WaitForModule() = 0;
    // Slot 4. Tells the handheld to change speed, waits for its acknowledgement at the old
    // speed, then switches the line.
    virtual HRESULT SetSpeed(LONG speedIndex) = 0;
    virtual HRESULT ReservedSlot5() = 0;   // slot 5, no operation
    virtual HRESULT ReservedSlot6() = 0;   // slot 6, no operation
    // Slot 7. 0 cancels a running wait and every later one (WaitForModule answers S_FALSE);
    // any other value lets waits wait again. S_OK.
    virtual HRESULT CancelWait(BYTE waitFlag) = 0;
};

// A link configuration, checked and recorded; nothing reaches a device.
struct ILinkConfigurator : IUnknown {
    static constexpr IID iid = com::MakeGuid("8467E335-32FC-4283-A680-0295AFFD056A");
    // Slot 3. Records the configuration of module `number`; each of the four flags must be 0
    // or 1 (E_INVALIDARG). A second Configure without Unconfigure is E_UNEXPECTED.
    virtual HRESULT Configure(USHORT number, ULONG flag1, ULONG flag2, ULONG flag3, ULONG flag4) = 0;
    // Slot 4. Removes the configuration; the arguments must be those of Configure
    // (E_INVALIDARG); S_FALSE when nothing is configured.
    virtual HRESULT Unconfigure(USHORT number, ULONG flag1, ULONG flag2, ULONG flag3, ULONG flag4) = 0;
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

inline constexpr GUID LIBID_QuorvelLinks = com::MakeGuid("84B31D62-8F95-40FC-B391-6DBC63501845");
inline constexpr CLSID CLSID_UsbLink = com::MakeGuid("01D43F54-80C1-49FA-9AD3-1A025948CA89");
inline constexpr CLSID CLSID_SerialLink = com::MakeGuid("E9DBE067-2532-4259-88FD-12D9AA7A70C4");
inline constexpr CLSID CLSID_LinkConfigurator = com::MakeGuid("9A8F43D5-747D-47A5-9BC5-9E57C941C636");

inline constexpr const IID& IID_IUsbLink = IUsbLink::iid;
inline constexpr const IID& IID_ISerialLink = ISerialLink::iid;
inline constexpr const IID& IID_ILinkTransport = ILinkTransport::iid;
inline constexpr const IID& IID_ILinkRegisters = ILinkRegisters::iid;
inline constexpr const IID& IID_ILinkRegisters2 = ILinkRegisters2::iid;
inline constexpr const IID& IID_ILinkIdentity = ILinkIdentity::iid;
inline constexpr const IID& IID_ILinkAuxiliary = ILinkAuxiliary::iid;
inline constexpr const IID& IID_ILinkNotification = ILinkNotification::iid;
inline constexpr const IID& IID_ILinkEventSink = ILinkEventSink::iid;
inline constexpr const IID& IID_ILinkUploadCallback = ILinkUploadCallback::iid;
inline constexpr const IID& IID_ILinkUpload = ILinkUpload::iid;
inline constexpr const IID& IID_ISerialConnect = ISerialConnect::iid;
inline constexpr const IID& IID_ILinkConfigurator = ILinkConfigurator::iid;
