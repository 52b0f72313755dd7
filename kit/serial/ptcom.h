// Serial port (PTCOM): the one port the caller is reached through, over a FOSSIL
// driver (INT 14h) or the kit's own UART driver.
#pragma once

#include "kit/session/pttypes.h"

// Access methods (tPTComPortInfo::nMethod).
enum : INT16 {
    kComMethodUnspecified = 0,   // choose: FOSSIL if present, else UART
    kComMethodFOSSIL = 1,
    kComMethodUART = 2,
};

// Flow-control byte: bit 1 is RTS/CTS; 80h stands for the default (RTS/CTS).
enum : BYTE {
    kComFlowRTSCTS = 0x02,
    kComFlowDefault = 0x80,
};

// PTComWaitEvent event codes.
enum : WORD {
    kComEventCarrierLoss = 0,
};

typedef void (*tPTComIdleFunction)(void);

// The port record. Not byte-packed: it is never written to a file.
// clang-format off
struct tPTComPortInfo {
    BOOL  bIsOpen;
    BOOL  bKeepHardware;
    BYTE  btFlowControl;
    DWORD dwSpeed;
    BYTE  btPort;
    WORD  nPortAddress;
    BYTE  btIRQ;
    BYTE  btWordFormat;
    WORD  nReceiveBufferSize;
    WORD  nTransmitBufferSize;
    BYTE  btFIFOSetting;
    INT16 nMethod;
    tPTComIdleFunction pfIdleCallback;
};
// clang-format on

typedef tPTComPortInfo* tPortHandle;

// The serial port handle; NULL in local mode.
extern tPortHandle hSerialPort;

tPTResult PTComAlloc(tPortHandle* phPort);
tPTResult PTComSetFlowControl(tPortHandle hPort, BYTE btFlowControl);
tPTResult PTComSetPort(tPortHandle hPort, BYTE btPort);
tPTResult PTComSetPortAddress(tPortHandle hPort, WORD nPortAddress);
tPTResult PTComSetIRQ(tPortHandle hPort, BYTE btIRQ);
tPTResult PTComSetSpeed(tPortHandle hPort, DWORD dwSpeed);
tPTResult PTComSetWordFormat(tPortHandle hPort, BYTE btWordFormat);
tPTResult PTComSetPreferredMethod(tPortHandle hPort, INT16 nMethod);
tPTResult PTComSetRXBuf(tPortHandle hPort, WORD nReceiveBufferSize);
tPTResult PTComSetTXBuf(tPortHandle hPort, WORD nTransmitBufferSize);
tPTResult PTComSetFIFO(tPortHandle hPort, BYTE btFIFOSetting);
tPTResult PTComSetIdleFunction(tPortHandle hPort, tPTComIdleFunction pfIdleCallback);

tPTResult PTComOpen(tPortHandle hPort);
tPTResult PTComOpenFromExistingHandle(tPortHandle hPort, DWORD dwExistingHandle);
tPTResult PTComGetMethod(tPortHandle hPort, INT16* pnMethod);
tPTResult PTComCarrier(tPortHandle hPort, BOOL* pbIsCarrier);
tPTResult PTComSetDTR(tPortHandle hPort, BOOL bHigh);
tPTResult PTComInbound(tPortHandle hPort, WORD* pnInbound);
tPTResult PTComGetByte(tPortHandle hPort, BYTE* pbtByte, BOOL bWait);
tPTResult PTComSendByte(tPortHandle hPort, BYTE btByte);
tPTResult PTComSendBuffer(tPortHandle hPort, const void* pBuffer, WORD nSize);
tPTResult PTComGetBuffer(tPortHandle hPort, void* pBuffer, WORD nSize, WORD* pnBytesRead);
tPTResult PTComOutbound(tPortHandle hPort, WORD* pnOutbound);
tPTResult PTComClearOutbound(tPortHandle hPort);
tPTResult PTComClearInbound(tPortHandle hPort);
tPTResult PTComWaitEvent(tPortHandle hPort, WORD nEvent);
tPTResult PTComClose(tPortHandle hPort);
tPTResult PTComFree(tPortHandle hPort);

// The UART method's interrupt handler, on the port's vector while the port is open.
void PTComUARTInterrupt(void);
