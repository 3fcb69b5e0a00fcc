#include <gtest/gtest.h>

#include "fixtures/Component.h"

namespace {

// Connections the component only stores: distinct addresses are enough.
struct Connections {
    alignas(void*) char storage[3];
    ADOConn* c(int i) { return reinterpret_cast<ADOConn*>(&storage[i]); }
};

}  // namespace

TEST(ComponentTest, ConstructionSetsUpWithoutLoading) {
    Connections conn;
    geom coil;
    TestComponent component(conn.c(0), conn.c(1), conn.c(2), &coil);
    EXPECT_EQ(component.m_pConnCalcoli, conn.c(0));
    EXPECT_EQ(component.m_pConnDisegni, conn.c(1));
    EXPECT_EQ(component.m_pConnCollettori, conn.c(2));
    EXPECT_EQ(component.m_pGeomHost, &coil);
    EXPECT_EQ(component.GetIDDisegno(), -1);
    EXPECT_EQ(component.m_nIDOpzione, -1);
    EXPECT_EQ(component.m_nIDCliente, -1);
    EXPECT_EQ(component.m_nVariante, 1);
    EXPECT_TRUE(component.m_bDisegnoDisponibile);
    EXPECT_EQ(component.m_pRsArchivio, nullptr);
    EXPECT_EQ(component.m_pOpzioni, nullptr);
    EXPECT_EQ(component.m_pProvider, nullptr);
    EXPECT_TRUE(component.m_ElencoQuote.empty());
    EXPECT_FALSE(component.m_Dib.IsLoaded());
    EXPECT_FALSE(component.m_Dib2.IsLoaded());
}

TEST(ComponentTest, WithoutASecondConnectionTheFirstServesDrawingData) {
    Connections conn;
    TestComponent component(conn.c(0), nullptr, conn.c(2));
    EXPECT_EQ(component.m_pConnDisegni, conn.c(0));
}

TEST(ComponentTest, BitmapSlots) {
    TestComponent component;
    EXPECT_EQ(component.GetDisegnoBMP(1), &component.m_Dib);
    EXPECT_EQ(component.GetDisegnoBMP(2), &component.m_Dib2);
    EXPECT_EQ(component.GetDisegnoBMP(0), &component.m_Dib2);
}

TEST(ComponentTest, ClearMemStructReleasesListAndStorage) {
    TestComponent component;
    component.ClearMemStruct();
    EXPECT_TRUE(component.m_ElencoQuote.empty());

    for (int i = 0; i < 20; ++i)
        component.Add(1, QStringLiteral("1"));
    component.ClearMemStruct();
    EXPECT_TRUE(component.m_ElencoQuote.empty());
    EXPECT_EQ(component.m_ElencoQuote.capacity(), 0u);
    component.ClearMemStruct();
    EXPECT_TRUE(component.m_ElencoQuote.empty());
}
