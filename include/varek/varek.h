#pragma once

// Varek: the dimensioned drawing of a configured coil or air-handling-unit
// section. A host includes this one header.
//
//   #include <varek/varek.h>
//
//   ADOConn db;
//   db.Open(QStringLiteral("/srv/varek/archive.db"));
//   CVarekTRQ drawing(&db, &db, basePath, &db, &coil, &language);
//   drawing.m_nModo = 1;
//   {
//       CSnapshot snapshot(&db);   // both calls read one version of the archive
//       drawing.SetDrawingType(category, &coil, -1, calculation);
//       drawing.CreaElencoQuote(&provider, nullptr, true);
//       if (const varek::data::Status* refused = snapshot.Refusal())
//           show(refused->message);   // a locked or damaged archive: why values are missing
//   }
//   CDC dc(&image);
//   drawing.DrawInRect(&dc, &rect, true, 1);
//
// Each operation of the component reads one version of each archive by
// itself; a host holds a CSnapshot to make several agree. A writer of a
// rollback-journal archive waits while a snapshot is held, so a host holds
// one across a sequence of its calls rather than while the user thinks.

#include "framework/DC.h"
#include "framework/MessageBox.h"
#include "framework/Profile.h"
#include "framework/Rect.h"
#include "tolvex/DAOCombo.h"
#include "tolvex/Dib.h"
#include "tolvex/EditH.h"
#include "tolvex/FlatComboBox.h"
#include "varek/component/Records.h"
#include "varek/component/VarekTRQ.h"
#include "varek/data/Connection.h"
#include "varek/data/Language.h"
#include "varek/data/RecordSet.h"
#include "varek/data/Variant.h"
#include "varek/dimensions/QuotaInfo.h"
#include "varek/expr/Calculator.h"
#include "varek/expr/FormulaParser.h"
#include "varek/render/FormatValue.h"
#include "varek/ui/Bitmaps.h"
#include "varek/ui/TrackLookButton.h"
