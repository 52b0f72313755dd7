// Serial port (PTCOM): the port record and its operations. Under FOSSIL access every
// operation is one INT 14h function with DX = btPort; the UART side is dispatched to
// but this build has no UART driver, so the UART method is never available.
#include "kit/session/portico.h"

#include <new>

#include "pc/fossil.h"
#include "pc/line.h"

tPortHandle hSerialPort = nullptr;

namespace {

// FOSSIL function 00h speed codes (bits 5-7 of AL).
struct tFossilSpeed {
    DWORD dwSpeed;
    BYTE  btCode;
};
constexpr tFossilSpeed aFossilSpeeds[] = {
    {300, 0x40},  {600, 0x60},  {1200, 0x80},  {2400, 0xA0},
    {4800, 0xC0}, {9600, 0xE0}, {19200, 0x00}, {38400, 0x20},
};

// UART defaults for ports 4 to 7 (and for 0 to 3 when the BIOS word is 0).
constexpr WORD anDefaultAddress[8] = {0x3F8, 0x2F8, 0x3E8, 0x2E8,
                                      0x4220, 0x4228, 0x5220, 0x5228};

BOOL IsFossil(tPortHandle hPort) { return hPort->nMethod == kComMethodFOSSIL; }

void CallIdle(tPortHandle hPort)
{
    if (hPort->pfIdleCallback != nullptr) hPort->pfIdleCallback();
}

// The direct UART driver is not part of this build: opening by that method fails,
// which start-up reports as being unable to access the serial port.
tPTResult PTComUARTOpen(tPortHandle) { return kPTRCGeneralFailure; }

}  // namespace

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
    return kPTRCSuccess;
}

tPTResult PTComSetDTR(tPortHandle hPort, BOOL bHigh)
{
    if (IsFossil(hPort)) pc_fossil_set_dtr(hPort->btPort, bHigh ? 1 : 0);
    return kPTRCSuccess;
}

tPTResult PTComInbound(tPortHandle hPort, WORD* pnInbound)
{
    if (IsFossil(hPort))
        *pnInbound = (pc_fossil_status(hPort->btPort) & kPcFossilDataReady) ? 0xFFFF : 0;
    return kPTRCSuccess;
}

tPTResult PTComGetByte(tPortHandle hPort, BYTE* pbtByte, BOOL bWait)
{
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
    if (!IsFossil(hPort)) return kPTRCSuccess;
    while (pc_fossil_transmit_nowait(hPort->btPort, btByte) == 0) CallIdle(hPort);
    return kPTRCSuccess;
}

tPTResult PTComSendBuffer(tPortHandle hPort, const void* pBuffer, WORD nSize)
{
    if (!IsFossil(hPort) || nSize == 0) return kPTRCSuccess;
    const uint8_t* pbtNext = static_cast<const uint8_t*>(pBuffer);
    WORD nLeft = nSize;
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
    return kPTRCSuccess;
}

tPTResult PTComClearOutbound(tPortHandle hPort)
{
    if (IsFossil(hPort)) pc_fossil_purge_output(hPort->btPort);
    return kPTRCSuccess;
}

tPTResult PTComClearInbound(tPortHandle hPort)
{
    if (IsFossil(hPort)) pc_fossil_purge_input(hPort->btPort);
    return kPTRCSuccess;
}

tPTResult PTComWaitEvent(tPortHandle hPort, WORD nEvent)
{
    if (nEvent != kComEventCarrierLoss || !IsFossil(hPort)) return kPTRCSuccess;
    for (;;) {
        BOOL bCarrier = FALSE;
        PTComCarrier(hPort, &bCarrier);
        if (!bCarrier) break;
        CallIdle(hPort);
    }
    return kPTRCSuccess;
}

tPTResult PTComClose(tPortHandle hPort)
{
    if (!hPort->bKeepHardware && IsFossil(hPort)) pc_fossil_deinit(hPort->btPort);
    hPort->bIsOpen = FALSE;
    return kPTRCSuccess;
}

tPTResult PTComFree(tPortHandle hPort)
{
    delete hPort;
    return kPTRCSuccess;
}
