#pragma once

// Varek: the dimensioned drawing of a configured coil or air-handling-unit
// section. A host includes this one header.
//
//   #include <varek/varek.h>
//
//   CVarekTRQ drawing(&calcDb, &drawingDb, basePath, &headerDb, &coil, &language);
//   drawing.m_nModo = 1;
//   drawing.SetDrawingType(category, &coil, -1, calculation);
//   drawing.CreaElencoQuote(&provider, nullptr, true);

#include "framework/MessageBox.h"
#include "framework/Profile.h"
#include "framework/Rect.h"
#include "tolvex/Dib.h"
#include "varek/component/Records.h"
#include "varek/component/VarekTRQ.h"
#include "varek/data/RecordSet.h"
#include "varek/data/Variant.h"
#include "varek/dimensions/QuotaInfo.h"
#include "varek/expr/Calculator.h"
#include "varek/expr/FormulaParser.h"
