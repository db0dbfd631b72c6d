// Fault injection for tests and for a server started to be tested: a
// service wrapper that makes the next matching call fail with
// kErrInjectedFault. Built into its own library, which only zelvan-server
// and the tests link.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ff/engine/forwarding_service.h"

namespace ff {

// Calls a fault can be armed for. RestructureMidCopy fails a restructure
// by full copy half-way, inside the engine's task; BackupHold keeps a
// backup half-way, its partial file written, until the server stops.
enum class FaultPoint { CreateTable, Restructure, TaskStatus, RestructureMidCopy, BackupHold };

// The faults armed for every service that shares the plan: each fails the
// next matching call of any of them, once.
class FaultPlan {
 public:
  void Arm(FaultPoint point);
  // True, and disarmed, when `point` was armed.
  bool Take(FaultPoint point);

 private:
  std::mutex mutex_;
  std::set<FaultPoint> armed_;
};

class FaultInjectingService final : public ForwardingService {
 public:
  explicit FaultInjectingService(std::shared_ptr<Service> inner,
                                 std::shared_ptr<FaultPlan> plan = std::make_shared<FaultPlan>());

  // Arms `point` in the plan. RestructureMidCopy and BackupHold are armed
  // in the engine behind this service (kErrBadRequest when there is none
  // in-process).
  Status InjectFault(FaultPoint point);
  const std::shared_ptr<FaultPlan>& plan() const { return plan_; }

  Status CreateTable(DatabaseId db, const std::string& table, const std::string& stream) override;
  Status Restructure(DatabaseId db, const std::string& table, const std::string& stream,
                     const std::vector<std::string>& fieldMap, TaskId* task) override;
  Status GetTaskStatus(TaskId task, TaskStatus* status) override;

 private:
  std::shared_ptr<FaultPlan> plan_;
};

}  // namespace ff
