/**
 * The plan model: the default plan, bringing stored plans up to date, and
 * the plan list's operations as pure functions on a settings copy. Making a
 * plan active and writing its values into the record is the backend's
 * preset switch (`Config.SwitchPlan`, the one brevalo-cli's --preset uses);
 * the settings store calls it with these results.
 */
import type {
  AppConfig,
  Plan,
  PresetFilter,
  PresetGroup,
} from "../bridge/types";
import { filterName, PLAN_FORMATS } from "../formats";
import { planType, settingRow } from "../formats/registry";
import { encodeArgs, type ArgsType } from "./encoding";

/** The layout version of every plan this program makes. */
export const PLAN_VERSION = "1.0.7";

export const GROUP_CONVERT = "convert-format";
export const GROUP_SIZE = "generate-size";
export const GROUP_SAVE = "save-as";

/** A filter made from a value. */
export function makeFilter(
  name: string,
  type: ArgsType,
  value: unknown,
): PresetFilter {
  return { name, argsType: type, args: encodeArgs(type, value) };
}

/** The filter of one of the settings' own fields, at its row's default. */
const settingFilter = (key: string) => {
  const row = settingRow(key);
  return makeFilter(key, planType(row), row.default);
};

/** The default plan's groups, with `outDir` as the output folder. */
export function defaultGroups(outDir: string): PresetGroup[] {
  const formatFilters = PLAN_FORMATS.flatMap((table) =>
    table.fields.map((field) =>
      makeFilter(filterName(table, field), field.type, field.def),
    ),
  );
  return [
    {
      enable: true,
      name: GROUP_CONVERT,
      filters: [
        settingFilter("target"),
        settingFilter("quality"),
        settingFilter("lossless"),
        settingFilter("look"),
        settingFilter("candidates"),
        ...formatFilters,
      ],
    },
    {
      enable: true,
      name: GROUP_SIZE,
      filters: [makeFilter("sizes", "json", [])],
    },
    {
      enable: true,
      name: GROUP_SAVE,
      filters: [
        settingFilter("prefix"),
        settingFilter("suffix"),
        makeFilter("outDir", "string", outDir),
        settingFilter("overwritetarget"),
        settingFilter("metadata"),
        settingFilter("keepDates"),
        settingFilter("keepAnimations"),
        settingFilter("originals"),
        settingFilter("maxBytes"),
      ],
    },
  ];
}

/**
 * A default plan. Without a `name` it is the default plan (`isDefault`)
 * named `defaultName`.
 */
export function makeDefaultPlan(
  name: string | undefined,
  defaultName: string,
  outDir: string,
): Plan {
  return {
    isDefault: !name,
    enable: true,
    name: name || defaultName,
    version: PLAN_VERSION,
    groups: defaultGroups(outDir),
  };
}

/**
 * A stored plan in the current layout: it keeps its name, flags, groups and
 * values, gains every group and filter of `fresh` it lacks (matched by group
 * name and filter name, appended in `fresh`'s order) and takes the current
 * version.
 */
export function upgradePlan(stored: Plan, fresh: Plan): Plan {
  const groups: PresetGroup[] = (stored.groups ?? []).map((g) => ({
    ...g,
    filters: [...(g.filters ?? [])],
  }));
  for (const freshGroup of fresh.groups ?? []) {
    let group = groups.find((g) => g.name === freshGroup.name);
    if (!group) {
      group = { ...freshGroup, filters: [] };
      groups.push(group);
    }
    for (const filter of freshGroup.filters ?? []) {
      if (!group.filters!.some((f) => f.name === filter.name))
        group.filters!.push({ ...filter });
    }
  }
  return { ...stored, version: PLAN_VERSION, groups };
}

/** Whether `plan` lacks a filter of `fresh` (by group and filter name). */
function lacksFilters(plan: Plan, fresh: Plan): boolean {
  return (fresh.groups ?? []).some((freshGroup) => {
    const group = plan.groups?.find((g) => g.name === freshGroup.name);
    return (freshGroup.filters ?? []).some(
      (f) => !group?.filters?.some((g) => g.name === f.name),
    );
  });
}

/**
 * The settings with their plans made or brought up to date, and whether
 * they changed (and so must be saved). Settings without plans get `fresh`
 * alone; its values are not applied to the record.
 */
export function initPlans(
  settings: AppConfig,
  fresh: Plan,
): { settings: AppConfig; changed: boolean } {
  if (settings.plans == null)
    return { settings: { ...settings, plans: [fresh] }, changed: true };
  const versioned = settings.plans.find((p) => p.version);
  // Filters added within the layout's version (what outputs keep) reach
  // plans stored before them the same way.
  if (
    versioned &&
    (versioned.version !== PLAN_VERSION || lacksFilters(versioned, fresh))
  ) {
    return {
      settings: {
        ...settings,
        plans: settings.plans.map((p) => upgradePlan(p, fresh)),
      },
      changed: true,
    };
  }
  return { settings, changed: false };
}

/**
 * The settings with `plan` appended, every plan inactive, and the index the
 * backend's preset switch is to make active (the new plan's).
 */
export function appendPlan(
  settings: AppConfig,
  plan: Plan,
): { settings: AppConfig; index: number } {
  const plans = [
    ...(settings.plans ?? []).map((p) => ({ ...p, enable: false })),
    plan,
  ];
  return { settings: { ...settings, plans }, index: plans.length - 1 };
}

export function renamePlan(
  settings: AppConfig,
  index: number,
  name: string,
): AppConfig {
  const plans = [...(settings.plans ?? [])];
  if (!plans[index]) return settings;
  plans[index] = { ...plans[index], name };
  return { ...settings, plans };
}

/**
 * The settings without the plan at `index`; the backend's preset switch then
 * makes the first plan active.
 */
export function removePlan(settings: AppConfig, index: number): AppConfig {
  const plans = (settings.plans ?? []).filter((_, i) => i !== index);
  return { ...settings, plans };
}

/** The index of the active plan: the first one enabled, or -1. */
export function activePlanIndex(settings: AppConfig | null): number {
  return settings?.plans?.findIndex((p) => p.enable) ?? -1;
}

/** The settings path of a plan filter. */
export function filterPath(
  plan: number,
  group: number,
  filter: number,
): string {
  return `plans[${plan}].groups[${group}].filters.[${filter}]`;
}

export type NameCheck = "ok" | "settingEmpty" | "settingLimit";

/** Whether `name` (trimmed) may name a plan among `plans`. */
export function checkPlanName(
  plans: readonly Plan[] | null | undefined,
  name: string,
): NameCheck {
  const trimmed = name.trim();
  if (!trimmed) return "settingEmpty";
  if ((plans ?? []).some((p) => p.name === trimmed)) return "settingLimit";
  return "ok";
}
