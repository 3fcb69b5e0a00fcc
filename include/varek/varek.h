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
//
// Threads: a host may run components on several threads at once, each
// component with connections of its own (they may open the same archive
// files). What belongs to one thread at a time: a component, a connection
// (ADOConn), a recordset (ADORecSet), a snapshot, a device context, and the
// records and lists a component is given or gives out. What all threads may
// share: the read-only settings (the profile, read through GetProfileInt,
// the message sink, the drawing selector) and TheFormulaParser(), which is
// one parser for each thread. The selection dialog, message boxes and the
// wait cursor are the application thread's: on another thread a box's text
// goes to the sink (stderr by default, answered with the default button)
// and the wait cursor shows nothing.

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
