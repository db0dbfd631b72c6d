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

#include "ff/engine/engine_config.h"
#include "ff/engine/forwarding_service.h"

namespace ff {

// Calls a fault can be armed for. RestructureMidCopy fails a restructure
// by full copy half-way, inside the engine's task; BackupHold keeps a
// backup half-way, its partial file written, until the server stops.
enum class FaultPoint { CreateTable, Restructure, TaskStatus, RestructureMidCopy, BackupHold };

// The faults armed for every service that shares the plan: each fails the
// next matching call of any of them, once. The faults inside the storages
// are armed in the hooks of the engine behind the services, when the plan
// has them.
class FaultPlan {
 public:
  explicit FaultPlan(std::shared_ptr<EngineHooks> engine = nullptr) : engine_(std::move(engine)) {}
  void Arm(FaultPoint point);
  // True, and disarmed, when `point` was armed.
  bool Take(FaultPoint point);
  // The engine's hooks, or nullptr.
  EngineHooks* engine() const { return engine_.get(); }

 private:
  const std::shared_ptr<EngineHooks> engine_;
  std::mutex mutex_;
  std::set<FaultPoint> armed_;
};

class FaultInjectingService final : public ForwardingService {
 public:
  explicit FaultInjectingService(std::shared_ptr<Service> inner,
                                 std::shared_ptr<FaultPlan> plan = std::make_shared<FaultPlan>());

  // Arms `point` in the plan. RestructureMidCopy and BackupHold are armed
  // in the engine's hooks (kErrBadRequest when the plan has none).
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
