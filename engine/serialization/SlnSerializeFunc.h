// CSlnSerializeFunc: the task that loads or saves one object through a worker
// operation that reads or writes a file, a configuration value or a file on a
// storage. Before a save it writes the object as a document; after a load it
// reads the document back into an object, and remembers the form it found so
// that the next save keeps it. The task's steps run on the user-interface
// thread; only the worker's body runs on a worker thread.
#pragma once

#include <cstdint>

#include "engine/operations/IOOperations.h"
#include "engine/solution/SlnAccomplishBase.h"
#include "settings/documents/XMLReader.h"

inline constexpr CID M_OnWorkHorseFinished("M_OnWorkHorseFinished");

class CSlnSerializeFunc : public CSlnAccomplishBase {
  QV_DECLARE_CLASS(CSlnSerializeFunc, CSlnAccomplishBase)
 public:
  // The key the worker is held under, as the task's child.
  static constexpr CID kWorkHorseKey{"m_spSlnWorkHorse"};

  // Installs the worker (its path or key already set) and starts the task;
  // a task already running towards done with this worker is left alone.
  void SetTargetStateDone(const CTTPtr<CSlnIOOperation>& worker);
  // The object read by the last load (none when nothing could be read), or
  // the one a save writes.
  CSPtr GetDataObject() const { return m_spDataObject; }
  void SetDataObject(const CSPtr& object) { m_spDataObject = object; }
  // The worker's answer: 1 for a read, 0 for a write.
  int32_t IsInputTask();

  void StartDoingImpl() override;
  // In slot order, after the base's.
  virtual void OnWorkHorseFinishedImpl();

  // "PR_Sender" = the worker.
  void MOnWorkHorseFinished(DaValueList& in, DaValueList& out);

  CTTPtr<CSlnIOOperation> m_spSlnWorkHorse;  // child solution under kWorkHorseKey
  CSPtr m_spDataObject;
  int32_t m_nFormatType = 2;    // 1 plain, 2 scrambled, 3 ZPX (only with the stream output)
  int32_t m_bStreamOutput = 0;  // a save hands the worker a block buffer, not a byte buffer
  // A document read may create only the classes of stored data, unless its
  // owner knows it for one of the program's own files (the profile).
  qv::DocumentSource m_DocumentSource = qv::DocumentSource::Outside;

 private:
  // The worker's data: the object written as a document in the task's form.
  bool HandDocumentToWorker();
  // The object in the worker's data; none when it holds none or does not read.
  DaValue ReadWorkerData(const DaValue& data);
};
