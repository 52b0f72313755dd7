// The interrupt flag, the vector table and the two 8259s: when a request becomes a call
// of its handler, in which order, and what the BIOS does with an unclaimed one.
#include <gtest/gtest.h>

#include <vector>

#include "pc/memory.h"
#include "pc/pic.h"
#include "pc/ports.h"

namespace {

struct Entry {
    int irq;
    uint16_t in_service;
    bool flag;
};
std::vector<Entry> calls;
uint16_t requests = 0;    // the device lines the test drives
int withdraw_after = 1;   // calls of an IRQ before its device stops requesting

template <int Irq>
void Handler(void)
{
    calls.push_back({Irq, pc_pic_in_service(), pc_interrupts_enabled()});
    int n = 0;
    for (const Entry& e : calls) n += e.irq == Irq;
    if (n >= withdraw_after) {
        requests = uint16_t(requests & ~(1u << Irq));
        pc_pic_set_requests(requests);
    }
    if (Irq >= 8) pc_outp(0xA0, 0x20);
    pc_outp(0x20, 0x20);
}

void Request(int irq)
{
    requests = uint16_t(requests | (1u << irq));
    pc_pic_set_requests(requests);
}

struct PicTest : ::testing::Test {
    void SetUp() override
    {
        calls.clear();
        requests = 0;
        withdraw_after = 1;
        pc_dos_set_vector(0x0B, Handler<3>);
        pc_dos_set_vector(0x0C, Handler<4>);
        pc_dos_set_vector(0x72, Handler<10>);
        pc_outp(0x21, 0x00);
        pc_outp(0xA1, 0x00);
    }
};

TEST_F(PicTest, ARequestIsTakenOnlyWithTheFlagSetUnmaskedAndNothingInService)
{
    pc_disable();
    Request(4);
    pc_interrupt_point();
    EXPECT_TRUE(calls.empty());
    pc_enable();   // STI takes it at once
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].in_service, 0x10);
    EXPECT_FALSE(calls[0].flag);   // entered with interrupts disabled
    EXPECT_TRUE(pc_interrupts_enabled());
    EXPECT_EQ(pc_pic_in_service(), 0);

    calls.clear();
    pc_outp(0x21, 0x10);
    Request(4);
    EXPECT_TRUE(calls.empty());
    pc_outp(0x21, 0x00);   // the port access after unmasking is where it comes
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(PicTest, ARequestStillHeldAfterTheEndOfInterruptIsTakenAgain)
{
    withdraw_after = 3;
    Request(3);
    pc_interrupt_point();
    ASSERT_EQ(calls.size(), 3u);
    for (const Entry& e : calls) EXPECT_EQ(e.in_service, 0x08);
}

TEST_F(PicTest, PrioritiesAndTheCascade)
{
    pc_disable();
    Request(4);
    Request(3);
    Request(10);
    pc_enable();
    ASSERT_EQ(calls.size(), 3u);
    // The slave sits on IRQ 2, above 3 and 4; a slave interrupt is in service on both.
    EXPECT_EQ(calls[0].irq, 10);
    EXPECT_EQ(calls[0].in_service, 0x0404);
    EXPECT_EQ(calls[1].irq, 3);
    EXPECT_EQ(calls[2].irq, 4);

    // Masking the cascade input holds every slave IRQ back.
    calls.clear();
    pc_outp(0x21, 0x04);
    Request(10);
    EXPECT_TRUE(calls.empty());
    pc_outp(0x21, 0x00);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(PicTest, AnUnclaimedInterruptIsMaskedAndEnded)
{
    pc_dos_set_vector(0x0D, pc_dos_get_vector(0x0F));   // IRQ 5: the BIOS's handler
    Request(5);
    pc_interrupt_point();
    EXPECT_EQ(pc_inp(0x21), 0x20);
    EXPECT_EQ(pc_pic_in_service(), 0);
    pc_dos_set_vector(0x77, pc_dos_get_vector(0x0F));   // IRQ 15 likewise, on the slave
    Request(15);
    pc_interrupt_point();
    EXPECT_EQ(pc_inp(0xA1), 0x80);
    EXPECT_EQ(pc_pic_in_service(), 0);
}

TEST_F(PicTest, ReadingTheRequestAndInServiceRegisters)
{
    pc_disable();
    Request(4);
    EXPECT_EQ(pc_inp(0x20), 0x10);   // IRR by default
    pc_outp(0x20, 0x0B);
    EXPECT_EQ(pc_inp(0x20), 0x00);   // ISR
    pc_outp(0x20, 0x0A);
    EXPECT_EQ(pc_inp(0x20), 0x10);
    pc_enable();
}

TEST_F(PicTest, VectorsAreSetAndReadBack)
{
    EXPECT_EQ(pc_dos_get_vector(0x0C), Handler<4>);
    pc_dos_set_vector(0x0C, nullptr);
    EXPECT_EQ(pc_dos_get_vector(0x0C), nullptr);
    // A null vector is treated as an unclaimed interrupt rather than called.
    Request(4);
    pc_interrupt_point();
    EXPECT_EQ(pc_inp(0x21), 0x10);
}

uint16_t Segment(uint8_t vector)
{
    uint16_t segment = 0, offset = 0;
    pc_dos_get_vector(vector, &segment, &offset);
    return segment;
}

uint16_t Offset(uint8_t vector)
{
    uint16_t segment = 0, offset = 0;
    pc_dos_get_vector(vector, &segment, &offset);
    return offset;
}

TEST_F(PicTest, HandlersAreFarAddressesInTheOneTable)
{
    EXPECT_EQ(Segment(0x0C), kPcHandlerSegment);
    EXPECT_EQ(Segment(0x0B), kPcHandlerSegment);
    EXPECT_NE(Offset(0x0C), Offset(0x0B));
    EXPECT_EQ(Segment(0x0F), kPcBiosSegment);
    EXPECT_EQ(Offset(0x0F), kPcBiosUnexpectedInterrupt);
    EXPECT_EQ(pc_dos_get_vector(0x21), nullptr);   // a BIOS entry point that is no handler
    const uint16_t offset = Offset(0x0C);

    // A child's handler cannot run here: the IRQ is masked and ended, nothing is called.
    pc_dos_set_vector(0x0C, 0x1234, 0x5678);
    EXPECT_EQ(pc_dos_get_vector(0x0C), nullptr);
    Request(4);
    pc_interrupt_point();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(pc_inp(0x21), 0x10);
    EXPECT_EQ(pc_pic_in_service(), 0);

    // The far address put back as segment:offset is the handler again.
    pc_dos_set_vector(0x0C, kPcHandlerSegment, offset);
    EXPECT_EQ(pc_dos_get_vector(0x0C), Handler<4>);
    pc_outp(0x21, 0x00);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].irq, 4);
}

TEST_F(PicTest, AMemoryResetLeavesTheBiosHandlerAndFarAddressesKeepTheirMeaning)
{
    const uint16_t offset = Offset(0x0C);
    pc_mem_reset(nullptr);
    EXPECT_EQ(Segment(0x0C), kPcBiosSegment);
    EXPECT_EQ(pc_dos_get_vector(0x0C), pc_dos_get_vector(0x0F));
    EXPECT_NE(pc_dos_get_vector(0x0C), nullptr);
    EXPECT_EQ(pc_dos_get_vector(0x72), pc_dos_get_vector(0x0F));
    Request(4);   // the old handler is gone from the table: the BIOS masks the IRQ
    pc_interrupt_point();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(pc_inp(0x21), 0x10);

    pc_dos_set_vector(0x0C, kPcHandlerSegment, offset);
    EXPECT_EQ(pc_dos_get_vector(0x0C), Handler<4>);
    pc_outp(0x21, 0x00);
    EXPECT_EQ(calls.size(), 1u);
}

}   // namespace
