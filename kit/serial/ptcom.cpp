// Serial port (PTCOM): the port record and its operations. Under FOSSIL access every
// operation is one INT 14h function with DX = btPort. Under UART access the kit drives
// an 8250/16450/16550 itself: an interrupt handler and the foreground share a receive
// and a transmit ring, with RTS/CTS flow control and the 16550's FIFO where there is
// one. Only one port can be driven that way at a time: its state is module storage.
#include <portico/portico.h>
#include "kit/kernel/ptplat.h"
#include "kit/serial/ptcom.h"
#include "kit/serial/ptcomseq.h"
#include "kit/session/pttypes.h"

#include <cstring>
#include <new>

#include "pc/fossil.h"
#include "pc/line.h"
#include "pc/memory.h"
#include "pc/pic.h"
#include "pc/ports.h"

tPortHandle hSerialPort = nullptr;

namespace {

// FOSSIL function 00h speed codes (bits 5-7 of AL).
struct tFossilSpeed {
    DWORD dwSpeed;
    BYTE btCode;
};
// clang-format off
constexpr tFossilSpeed aFossilSpeeds[] = {
    {300, 0x40},  {600, 0x60},  {1200, 0x80},  {2400, 0xA0},
    {4800, 0xC0}, {9600, 0xE0}, {19200, 0x00}, {38400, 0x20},
};
// clang-format on

// UART defaults for ports 4 to 7 (and for 0 to 3 when the BIOS word is 0).
constexpr WORD anDefaultAddress[8] = {0x3F8, 0x2F8, 0x3E8, 0x2E8,
                                      0x4220, 0x4228, 0x5220, 0x5228};

BOOL IsFossil(tPortHandle hPort) { return hPort->nMethod == kComMethodFOSSIL; }
BOOL IsUART(tPortHandle hPort) { return hPort->nMethod == kComMethodUART; }

void CallIdle(tPortHandle hPort)
{
    if (hPort->pfIdleCallback != nullptr) hPort->pfIdleCallback();
}

// ---- The UART driver's module state -----------------------------------------------------
// Sizes, indices and counts are signed 16-bit on purpose: a ring holds at most 32767
// bytes, and the arithmetic on them is the 16-bit arithmetic the handler was made for.
struct tUARTRing {
    BYTE* pbtBuffer;
    INT16 nSize;
    INT16 nHead;   // next write: the handler's (receive), the foreground's (transmit)
    INT16 nTail;   // next read: the foreground's (receive), the handler's (transmit)
    INT16 nCount;
};

constexpr INT16 kMaxRingSize = 32767;

// Register offsets and bits. The FIFO control register is written at the interrupt
// identification register's address.
enum : WORD {
    kRegData = 0,
    kRegIER = 1,
    kRegIIR = 2,
    kRegLCR = 3,
    kRegMCR = 4,
    kRegLSR = 5,
    kRegMSR = 6,
};
// clang-format off
enum : BYTE {
    kIERReceive = 0x01, kIERTransmit = 0x02, kIERModem = 0x08,
    kIIRNonePending = 0x01, kIIRFIFOBits = 0xC0,
    kLCRDivisorLatch = 0x80,
    kMCRDTR = 0x01, kMCRRTS = 0x02, kMCROut2 = 0x08,
    kLSRTHREmpty = 0x20, kLSRTransmitterIdle = 0x40,
    kMSRDeltaCTS = 0x01, kMSRCTS = 0x10, kMSRDCD = 0x80,
    kFCRClearReceive = 0x02, kFCRClearTransmit = 0x04,
    kUARTFlowRTSCTS = 0x02,
    kEndOfInterrupt = 0x20,
};
// clang-format on
constexpr WORD kMasterCommandPort = 0x20, kMasterMaskPort = 0x21;
constexpr WORD kSlaveCommandPort = 0xA0, kSlaveMaskPort = 0xA1;

tUARTRing RXRing{}, TXRing{};
INT16 nRXHighWater = 0, nRXLowWater = 0;
BYTE btUARTFlow = 0;
BOOL bTXStopped = FALSE;
BYTE btFIFOValue = 0;
BOOL bFIFOPresent = FALSE;
WORD wDataPort, wIERPort, wIIRPort, wLCRPort, wMCRPort, wLSRPort, wMSRPort;
BYTE btIRQ = 0, btIntVector = 0, btIntMask = 0;
WORD wMaskPort = 0;
BYTE btSavedIER = 0, btSavedMCR = 0, btSavedMask = 0;
// The vector as it was, as a far address: it may be code that is not the kit's (a TSR's).
WORD wSavedVectorSegment = 0, wSavedVectorOffset = 0;

BOOL UsingRTSCTS(void) { return (btUARTFlow & kUARTFlowRTSCTS) != 0; }

// The ring size a handle asks for, as a ring can hold it.
INT16 RingSize(WORD nAsked)
{
    if (nAsked == 0) return 1;
    return nAsked > WORD(kMaxRingSize) ? kMaxRingSize : INT16(nAsked);
}

INT16 RingAdvance(const tUARTRing& Ring, INT16 nIndex, INT16 nBy)
{
    // Both are below 32768, so their sum fits before the wrap takes it back.
    const INT32 nSum = INT32(nIndex) + nBy;
    return INT16(nSum >= Ring.nSize ? nSum - Ring.nSize : nSum);
}

void RingEmpty(tUARTRing& Ring) { Ring.nHead = Ring.nTail = Ring.nCount = 0; }

// The ring's own moves; the caller sees to the room, the bytes there, and that the
// handler is kept out of the foreground's.
void RingPut(tUARTRing& Ring, BYTE btByte)
{
    Ring.pbtBuffer[Ring.nHead] = btByte;
    Ring.nHead = RingAdvance(Ring, Ring.nHead, 1);
    Ring.nCount = INT16(Ring.nCount + 1);
}

BYTE RingTake(tUARTRing& Ring)
{
    const BYTE btByte = Ring.pbtBuffer[Ring.nTail];
    Ring.nTail = RingAdvance(Ring, Ring.nTail, 1);
    Ring.nCount = INT16(Ring.nCount - 1);
    return btByte;
}

void RingWrite(tUARTRing& Ring, const BYTE* pbtFrom, INT16 nBytes)
{
    const INT16 nToEnd = INT16(Ring.nSize - Ring.nHead);
    const INT16 nFirst = nBytes < nToEnd ? nBytes : nToEnd;
    std::memcpy(Ring.pbtBuffer + Ring.nHead, pbtFrom, size_t(nFirst));
    std::memcpy(Ring.pbtBuffer, pbtFrom + nFirst, size_t(nBytes - nFirst));
    Ring.nHead = RingAdvance(Ring, Ring.nHead, nBytes);
    Ring.nCount = INT16(Ring.nCount + nBytes);
}

void RingRead(tUARTRing& Ring, BYTE* pbtTo, INT16 nBytes)
{
    const INT16 nToEnd = INT16(Ring.nSize - Ring.nTail);
    const INT16 nFirst = nBytes < nToEnd ? nBytes : nToEnd;
    std::memcpy(pbtTo, Ring.pbtBuffer + Ring.nTail, size_t(nFirst));
    std::memcpy(pbtTo + nFirst, Ring.pbtBuffer, size_t(nBytes - nFirst));
    Ring.nTail = RingAdvance(Ring, Ring.nTail, nBytes);
    Ring.nCount = INT16(Ring.nCount - nBytes);
}

void SetTransmitInterrupt(BOOL bOn)
{
    const BYTE btIER = pc_inp(wIERPort);
    pc_outp(wIERPort, bOn ? BYTE(btIER | kIERTransmit) : BYTE(btIER & ~kIERTransmit));
}

void RaiseRTSIfDrained(void)
{
    if (!UsingRTSCTS() || RXRing.nCount > nRXLowWater) return;
    pc_disable();
    pc_outp(wMCRPort, BYTE(pc_inp(wMCRPort) | kMCRRTS));
    pc_enable();
}

// A wait under UART access: the idle function, or else the processor waits for the
// next interrupt (which is what a spin would come down to).
void UARTWait(tPortHandle hPort)
{
    if (hPort->pfIdleCallback != nullptr) hPort->pfIdleCallback();
    else pc_cpu_halt();
}

BOOL UARTCarrier(void) { return (pc_inp(wMSRPort) & kMSRDCD) != 0; }

tPTResult PTComUARTOpen(tPortHandle hPort)
{
    btUARTFlow = (hPort->btFlowControl & kComFlowDefault)
                     ? BYTE(kUARTFlowRTSCTS)
                     : BYTE(hPort->btFlowControl & kUARTFlowRTSCTS);
    if (TXRing.pbtBuffer == nullptr || RXRing.pbtBuffer == nullptr) {
        const INT16 nTXSize = RingSize(hPort->nTransmitBufferSize);
        const INT16 nRXSize = RingSize(hPort->nReceiveBufferSize);
        BYTE* pbtTX = new (std::nothrow) BYTE[size_t(nTXSize)];
        BYTE* pbtRX = pbtTX != nullptr ? new (std::nothrow) BYTE[size_t(nRXSize)] : nullptr;
        if (pbtRX == nullptr) {
            delete[] pbtTX;
            return kPTRCNoMemory;
        }
        TXRing = tUARTRing{pbtTX, nTXSize, 0, 0, 0};
        RXRing = tUARTRing{pbtRX, nRXSize, 0, 0, 0};
    }
    // Three quarters without overflow for any 16-bit size.
    nRXHighWater = INT16(RXRing.nSize / 4 * 3 + RXRing.nSize % 4 * 3 / 4);
    nRXLowWater = INT16(RXRing.nSize / 4);

    if (hPort->nPortAddress == 0) return kPTRCNoPortAddress;
    const WORD wBase = hPort->nPortAddress;
    wDataPort = WORD(wBase + kRegData);
    wIERPort = WORD(wBase + kRegIER);
    wIIRPort = WORD(wBase + kRegIIR);
    wLCRPort = WORD(wBase + kRegLCR);
    wMCRPort = WORD(wBase + kRegMCR);
    wLSRPort = WORD(wBase + kRegLSR);
    wMSRPort = WORD(wBase + kRegMSR);
    btIRQ = BYTE(hPort->btIRQ & 0x0F);
    if (btIRQ < 8) {
        btIntVector = BYTE(btIRQ + 0x08);
        btIntMask = BYTE(1u << btIRQ);
        wMaskPort = kMasterMaskPort;
    } else {
        btIntVector = BYTE(btIRQ + 0x68);
        btIntMask = BYTE(1u << (btIRQ - 8));
        wMaskPort = kSlaveMaskPort;
    }

    btSavedIER = pc_inp(wIERPort);
    pc_outp(wIERPort, 0);
    if (pc_inp(wIERPort) != 0) return kPTRCNoUART;

    bTXStopped = UsingRTSCTS() ? (pc_inp(wMSRPort) & kMSRCTS) == 0 : FALSE;

    pc_disable();
    btSavedMask = pc_inp(wMaskPort);
    pc_outp(wMaskPort, BYTE(btSavedMask | btIntMask));
    RingEmpty(RXRing);
    RingEmpty(TXRing);
    pc_enable();

    pc_dos_get_vector(btIntVector, &wSavedVectorSegment, &wSavedVectorOffset);
    pc_dos_set_vector(btIntVector, PTComUARTInterrupt);

    pc_outp(wLCRPort, hPort->btWordFormat);

    pc_disable();
    btSavedMCR = pc_inp(wMCRPort);
    pc_outp(wMCRPort, BYTE((btSavedMCR & kMCRDTR) | kMCRRTS | kMCROut2));
    bFIFOPresent = FALSE;
    btFIFOValue = hPort->btFIFOSetting;
    if (btFIFOValue & 0x01) {
        pc_outp(wIIRPort, btFIFOValue);
        bFIFOPresent = (pc_inp(wIIRPort) & kIIRFIFOBits) != 0;
    }
    pc_enable();

    pc_outp(wIERPort, kIERReceive | kIERModem);

    pc_disable();
    pc_outp(wMaskPort, BYTE(pc_inp(wMaskPort) & ~btIntMask));
    pc_enable();

    // Only an exact divisor that the latch can hold sets the speed.
    if (hPort->dwSpeed != 0 && 115200UL % hPort->dwSpeed == 0 &&
        115200UL / hPort->dwSpeed <= 0xFFFF) {
        const WORD wDivisor = WORD(115200UL / hPort->dwSpeed);
        pc_disable();
        const BYTE btLCR = pc_inp(wLCRPort);
        pc_outp(wLCRPort, BYTE(btLCR | kLCRDivisorLatch));
        pc_outp(wDataPort, BYTE(wDivisor & 0xFF));
        pc_outp(wIERPort, BYTE(wDivisor >> 8));
        pc_outp(wLCRPort, BYTE(btLCR & ~kLCRDivisorLatch));
        pc_enable();
    }
    return kPTRCSuccess;
}

void PTComUARTClose(void)
{
    // The transmit ring lives in this program: what is still in it when the port is let
    // go would never reach the caller. Ring and transmitter get the time a shutdown
    // gives a drain.
    tPTTimer Drain;
    PTTimerStart(&Drain, 10000);
    while ((TXRing.nCount > 0 || !(pc_inp(wLSRPort) & kLSRTransmitterIdle)) && UARTCarrier() &&
           !PTTimerElapsed(&Drain))
        pc_cpu_halt();

    pc_outp(wMCRPort, btSavedMCR);
    pc_outp(wIERPort, btSavedIER);
    pc_disable();
    const BYTE btMask = pc_inp(wMaskPort);
    pc_outp(wMaskPort, BYTE((btMask & ~btIntMask) | (btSavedMask & btIntMask)));
    pc_enable();
    pc_dos_set_vector(btIntVector, wSavedVectorSegment, wSavedVectorOffset);
}

}   // namespace

// The UART's interrupt handler. On this PC there are no registers to save or data
// segment to load: the platform delivers it as a call, with interrupts disabled.
void PTComUARTInterrupt(void)
{
    for (;;) {
        const BYTE btIIR = pc_inp(wIIRPort);
        if (btIIR & kIIRNonePending) break;
        switch ((btIIR >> 1) & 0x03) {
        case 0: {   // modem status
            const BYTE btMSR = pc_inp(wMSRPort);
            if (UsingRTSCTS() && (btMSR & kMSRDeltaCTS)) {
                if (btMSR & kMSRCTS) {
                    bTXStopped = FALSE;
                    if (TXRing.nCount > 0) SetTransmitInterrupt(TRUE);
                } else {
                    bTXStopped = TRUE;
                }
            }
            break;
        }
        case 1:   // transmit holding register empty
            if (TXRing.nCount <= 0 || bTXStopped) {
                SetTransmitInterrupt(FALSE);
            } else if (pc_inp(wLSRPort) & kLSRTHREmpty) {
                pc_outp(wDataPort, RingTake(TXRing));
            }
            break;
        case 2: {   // received data (also the 16550's character time-out)
            const BYTE btByte = pc_inp(wDataPort);
            if (RXRing.nCount >= nRXHighWater && UsingRTSCTS())
                pc_outp(wMCRPort, BYTE(pc_inp(wMCRPort) & ~kMCRRTS));
            if (RXRing.nCount < RXRing.nSize) RingPut(RXRing, btByte);
            break;
        }
        default:   // line status
            pc_inp(wLSRPort);
            break;
        }
    }
    if (btIRQ >= 8) pc_outp(kSlaveCommandPort, kEndOfInterrupt);
    pc_outp(kMasterCommandPort, kEndOfInterrupt);
}

tPTResult PTComAlloc(tPortHandle* phPort)
{
    tPortHandle hPort = new (std::nothrow) tPTComPortInfo{};
    *phPort = hPort;
    if (hPort == nullptr) return kPTRCNoMemory;
    hPort->bIsOpen = FALSE;
    hPort->bKeepHardware = FALSE;
    hPort->btFlowControl = kComFlowDefault;
    hPort->dwSpeed = 0;
    hPort->btWordFormat = 3;
    hPort->nReceiveBufferSize = 1024;
    hPort->nTransmitBufferSize = 1024;
    hPort->btFIFOSetting = 0x81;
    hPort->nMethod = kComMethodUnspecified;
    hPort->pfIdleCallback = nullptr;
    PTComSetPort(hPort, 0);
    return kPTRCSuccess;
}

tPTResult PTComSetFlowControl(tPortHandle hPort, BYTE btFlowControl)
{
    hPort->btFlowControl = btFlowControl;
    return kPTRCSuccess;
}

tPTResult PTComSetPort(tPortHandle hPort, BYTE btPort)
{
    hPort->btPort = btPort;
    WORD nAddress = 0;
    if (btPort < 4) nAddress = pc_bios_com_port_address(btPort);
    if (nAddress == 0 && btPort < 8) nAddress = anDefaultAddress[btPort];
    hPort->nPortAddress = nAddress;
    hPort->btIRQ = (btPort == 0 || btPort == 2) ? 4 : 3;
    return kPTRCSuccess;
}

tPTResult PTComSetPortAddress(tPortHandle hPort, WORD nPortAddress)
{
    hPort->nPortAddress = nPortAddress;
    return kPTRCSuccess;
}

tPTResult PTComSetIRQ(tPortHandle hPort, BYTE btIRQ)
{
    hPort->btIRQ = btIRQ;
    return kPTRCSuccess;
}

tPTResult PTComSetSpeed(tPortHandle hPort, DWORD dwSpeed)
{
    hPort->dwSpeed = dwSpeed;
    return kPTRCSuccess;
}

tPTResult PTComSetWordFormat(tPortHandle hPort, BYTE btWordFormat)
{
    hPort->btWordFormat = btWordFormat;
    return kPTRCSuccess;
}

tPTResult PTComSetPreferredMethod(tPortHandle hPort, INT16 nMethod)
{
    hPort->nMethod = nMethod;
    return kPTRCSuccess;
}

tPTResult PTComSetRXBuf(tPortHandle hPort, WORD nReceiveBufferSize)
{
    hPort->nReceiveBufferSize = nReceiveBufferSize;
    return kPTRCSuccess;
}

tPTResult PTComSetTXBuf(tPortHandle hPort, WORD nTransmitBufferSize)
{
    hPort->nTransmitBufferSize = nTransmitBufferSize;
    return kPTRCSuccess;
}

tPTResult PTComSetFIFO(tPortHandle hPort, BYTE btFIFOSetting)
{
    hPort->btFIFOSetting = btFIFOSetting;
    return kPTRCSuccess;
}

tPTResult PTComSetIdleFunction(tPortHandle hPort, tPTComIdleFunction pfIdleCallback)
{
    hPort->pfIdleCallback = pfIdleCallback;
    return kPTRCSuccess;
}

tPTResult PTComOpen(tPortHandle hPort)
{
    PTComSeqReset();
    if (hPort->nMethod == kComMethodUnspecified || hPort->nMethod == kComMethodFOSSIL) {
        if (pc_fossil_init(hPort->btPort) == kPcFossilSignature) {
            hPort->nMethod = kComMethodFOSSIL;
            const BYTE btFlow = (hPort->btFlowControl & 0x80)
                                    ? BYTE{0xF2}
                                    : BYTE(0xF0 | hPort->btFlowControl);
            pc_fossil_flow_control(hPort->btPort, btFlow);
            if (hPort->dwSpeed != 0) {
                for (const tFossilSpeed& speed : aFossilSpeeds) {
                    if (speed.dwSpeed == hPort->dwSpeed) {
                        pc_fossil_set_speed(hPort->btPort,
                                            BYTE(speed.btCode | hPort->btWordFormat));
                        break;
                    }
                }
            }
            hPort->bIsOpen = TRUE;
            return kPTRCSuccess;
        }
    }
    if (hPort->nMethod == kComMethodUnspecified || hPort->nMethod == kComMethodUART) {
        const tPTResult nResult = PTComUARTOpen(hPort);
        if (nResult == kPTRCSuccess) {
            hPort->nMethod = kComMethodUART;
            hPort->bIsOpen = TRUE;
        }
        return nResult;
    }
    return kPTRCGeneralFailure;
}

tPTResult PTComOpenFromExistingHandle(tPortHandle, DWORD)
{
    return kPTRCUnsupported;
}

tPTResult PTComGetMethod(tPortHandle hPort, INT16* pnMethod)
{
    *pnMethod = hPort->nMethod;
    return kPTRCSuccess;
}

tPTResult PTComCarrier(tPortHandle hPort, BOOL* pbIsCarrier)
{
    if (IsFossil(hPort))
        *pbIsCarrier = (pc_fossil_status(hPort->btPort) & kPcFossilDCD) ? 0x80 : 0;
    else if (IsUART(hPort))
        *pbIsCarrier = UARTCarrier() ? 0x80 : 0;
    return kPTRCSuccess;
}

tPTResult PTComSetDTR(tPortHandle hPort, BOOL bHigh)
{
    if (IsFossil(hPort)) {
        pc_fossil_set_dtr(hPort->btPort, bHigh ? 1 : 0);
    } else if (IsUART(hPort)) {
        pc_disable();
        const BYTE btMCR = pc_inp(wMCRPort);
        pc_outp(wMCRPort, bHigh ? BYTE(btMCR | kMCRDTR) : BYTE(btMCR & ~kMCRDTR));
        pc_enable();
    }
    return kPTRCSuccess;
}

tPTResult PTComInbound(tPortHandle hPort, WORD* pnInbound)
{
    if (IsFossil(hPort))
        *pnInbound = (pc_fossil_status(hPort->btPort) & kPcFossilDataReady) ? 0xFFFF : 0;
    else if (IsUART(hPort))
        *pnInbound = WORD(RXRing.nCount);
    return kPTRCSuccess;
}

tPTResult PTComGetByte(tPortHandle hPort, BYTE* pbtByte, BOOL bWait)
{
    if (IsUART(hPort)) {
        while (RXRing.nCount <= 0) {
            if (!bWait) return kPTRCNothingWaiting;
            // A caller who has gone sends nothing more: the wait ends as the FOSSIL's does.
            if (!UARTCarrier()) return kPTRCNothingWaiting;
            UARTWait(hPort);
        }
        pc_disable();
        *pbtByte = RingTake(RXRing);
        pc_enable();
        RaiseRTSIfDrained();
        return kPTRCSuccess;
    }
    if (!IsFossil(hPort)) return kPTRCSuccess;
    if (!bWait) {
        WORD nWaiting = 0;
        PTComInbound(hPort, &nWaiting);
        if (nWaiting == 0) return kPTRCNothingWaiting;
    }
    const WORD wReceived = pc_fossil_receive(hPort->btPort);
    // The driver gives up its wait only when the caller has gone: no byte came.
    if (wReceived & kPcFossilTimeout) return kPTRCNothingWaiting;
    *pbtByte = BYTE(wReceived & 0xFF);
    return kPTRCSuccess;
}

tPTResult PTComSendByte(tPortHandle hPort, BYTE btByte)
{
    if (IsUART(hPort) || IsFossil(hPort)) PTComSeqRecord(&btByte, 1);
    if (IsUART(hPort)) {
        while (TXRing.nCount == TXRing.nSize) UARTWait(hPort);
        pc_disable();
        RingPut(TXRing, btByte);
        SetTransmitInterrupt(TRUE);
        pc_enable();
        return kPTRCSuccess;
    }
    if (!IsFossil(hPort)) return kPTRCSuccess;
    while (pc_fossil_transmit_nowait(hPort->btPort, btByte) == 0) CallIdle(hPort);
    return kPTRCSuccess;
}

tPTResult PTComSendBuffer(tPortHandle hPort, const void* pBuffer, WORD nSize)
{
    if ((!IsFossil(hPort) && !IsUART(hPort)) || nSize == 0) return kPTRCSuccess;
    const uint8_t* pbtNext = static_cast<const uint8_t*>(pBuffer);
    PTComSeqRecord(pbtNext, nSize);
    WORD nLeft = nSize;
    if (IsUART(hPort)) {
        for (;;) {
            pc_disable();
            const INT16 nRoom = INT16(TXRing.nSize - TXRing.nCount);
            const INT16 nTake = nLeft < WORD(nRoom) ? INT16(nLeft) : nRoom;
            if (nTake > 0) {
                RingWrite(TXRing, pbtNext, nTake);
                SetTransmitInterrupt(TRUE);
            }
            pc_enable();
            pbtNext += nTake;
            nLeft = WORD(nLeft - nTake);
            if (nLeft == 0) break;
            UARTWait(hPort);
        }
        return kPTRCSuccess;
    }
    for (;;) {
        const WORD nTaken = pc_fossil_write_block(hPort->btPort, pbtNext, nLeft);
        const WORD nStep = nTaken < nLeft ? nTaken : nLeft;
        pbtNext += nStep;
        nLeft = WORD(nLeft - nStep);
        if (nLeft == 0) break;
        CallIdle(hPort);
    }
    return kPTRCSuccess;
}

tPTResult PTComGetBuffer(tPortHandle hPort, void* pBuffer, WORD nSize, WORD* pnBytesRead)
{
    if (IsUART(hPort)) {
        pc_disable();
        const INT16 nTake = WORD(RXRing.nCount) < nSize ? RXRing.nCount : INT16(nSize);
        RingRead(RXRing, static_cast<BYTE*>(pBuffer), nTake);
        pc_enable();
        *pnBytesRead = WORD(nTake);
        RaiseRTSIfDrained();
        return kPTRCSuccess;
    }
    if (!IsFossil(hPort)) {
        *pnBytesRead = 0;
        return kPTRCSuccess;
    }
    *pnBytesRead = pc_fossil_read_block(hPort->btPort, static_cast<uint8_t*>(pBuffer), nSize);
    return kPTRCSuccess;
}

tPTResult PTComOutbound(tPortHandle hPort, WORD* pnOutbound)
{
    if (IsFossil(hPort))
        *pnOutbound = (pc_fossil_status(hPort->btPort) & kPcFossilTxEmpty) ? 0 : 0xFFFF;
    else if (IsUART(hPort))
        *pnOutbound = WORD(TXRing.nCount);
    return kPTRCSuccess;
}

// Waiting output is thrown away whole sequences at a time: one that the driver had begun
// to send is finished first. The UART's own FIFO is left to empty: what is in it is as
// good as sent, and its length cannot be read.
tPTResult PTComClearOutbound(tPortHandle hPort)
{
    WORD nPending = 0;
    if (IsFossil(hPort)) {
        pc_fossil_info Info{};
        if (pc_fossil_driver_info(hPort->btPort, &Info) != 0)
            nPending = WORD(Info.output_size - Info.output_free);
        pc_fossil_purge_output(hPort->btPort);
    } else if (IsUART(hPort)) {
        pc_disable();
        nPending = WORD(TXRing.nCount);
        RingEmpty(TXRing);
        pc_enable();
    } else {
        return kPTRCSuccess;
    }
    BYTE abtKeep[300];
    const WORD nKeep = PTComSeqCut(nPending, abtKeep, WORD(sizeof abtKeep));
    if (nKeep > 0) PTComSendBuffer(hPort, abtKeep, nKeep);
    return kPTRCSuccess;
}

tPTResult PTComClearInbound(tPortHandle hPort)
{
    if (IsFossil(hPort)) {
        pc_fossil_purge_input(hPort->btPort);
    } else if (IsUART(hPort)) {
        pc_disable();
        if (bFIFOPresent) pc_outp(wIIRPort, BYTE(btFIFOValue | kFCRClearReceive));
        RingEmpty(RXRing);
        if (UsingRTSCTS()) pc_outp(wMCRPort, BYTE(pc_inp(wMCRPort) | kMCRRTS));
        pc_enable();
    }
    return kPTRCSuccess;
}

tPTResult PTComWaitEvent(tPortHandle hPort, WORD nEvent)
{
    if (nEvent != kComEventCarrierLoss || (!IsFossil(hPort) && !IsUART(hPort)))
        return kPTRCSuccess;
    for (;;) {
        BOOL bCarrier = FALSE;
        PTComCarrier(hPort, &bCarrier);
        if (!bCarrier) break;
        if (IsUART(hPort)) UARTWait(hPort);
        else CallIdle(hPort);
    }
    return kPTRCSuccess;
}

tPTResult PTComClose(tPortHandle hPort)
{
    if (!hPort->bKeepHardware) {
        if (IsFossil(hPort)) pc_fossil_deinit(hPort->btPort);
        else if (IsUART(hPort) && hPort->bIsOpen) PTComUARTClose();
    }
    hPort->bIsOpen = FALSE;
    return kPTRCSuccess;
}

tPTResult PTComFree(tPortHandle hPort)
{
    delete hPort;
    return kPTRCSuccess;
}
