import { useCallback, useEffect, useRef, useState } from 'react';
import { useAccentColor } from '../../shared/ui/AccentColorProvider';
import {
  ACCENT_SWATCHES,
  flagValue,
  openingForm,
  SETTING_LABELS,
  timeValue,
  withSetting,
  type SettingsObject,
} from './preferences';
import { SectionHeader, SettingRow } from './SettingRow';
import { Switch } from './Switch';
import { SyncSection } from './SyncSection';
import { ThemeChoice } from './ThemeChoice';
import { showTheme } from '../../shared/settings/theme';
import { MAX_IDLE_MINUTES, MIN_IDLE_MINUTES, idleThresholdMinutes } from '../tracking/idle';
import { defaultSettings, readStoredSettings, type Settings } from '../../shared/settings/settings';
import { settingsNotRead, storeChange, storeDefaults } from './settingsActions';

type FlagKey = 'showAnimations' | 'compactMode' | 'endOfDayReminder' | 'lunchReminder' | 'inactivityReminder';
type TimeKey = 'endOfDayReminderTime' | 'lunchReminderTime';

/** Whole minutes within the bounds are stored as typed; anything else waits for a usable value. */
function IdleMinutesField({ stored, onChange }: { stored: unknown; onChange: (minutes: number) => void }) {
  const [text, setText] = useState<string | null>(null);
  const shown = text ?? String(idleThresholdMinutes(stored));
  const minutes = Number(shown);
  const usable = /^\d+$/.test(shown) && minutes >= MIN_IDLE_MINUTES && minutes <= MAX_IDLE_MINUTES;
  return (
    <div className="flex shrink-0 flex-col items-end">
      <input
        type="number"
        min={MIN_IDLE_MINUTES}
        max={MAX_IDLE_MINUTES}
        step={1}
        value={shown}
        aria-labelledby="idleMinutes-label"
        aria-describedby="idleMinutes-description idleMinutes-bounds"
        aria-invalid={!usable}
        onChange={(event) => {
          const typed = event.target.value;
          setText(typed);
          if (/^\d+$/.test(typed) && Number(typed) >= MIN_IDLE_MINUTES && Number(typed) <= MAX_IDLE_MINUTES) onChange(Number(typed));
        }}
        onBlur={() => setText(null)}
        className="w-24 rounded-md border border-neutral-300 bg-white px-2 py-1 text-sm shadow-sm focus:border-blue-500 focus:outline-none aria-[invalid=true]:border-red-500 dark:border-neutral-600 dark:bg-neutral-700"
      />
      <p id="idleMinutes-bounds" className={`mt-1 text-xs ${usable ? 'text-neutral-500 dark:text-neutral-400' : 'text-red-600 dark:text-red-400'}`}>
        {MIN_IDLE_MINUTES} to {MAX_IDLE_MINUTES} minutes
      </p>
    </div>
  );
}

/** The preferences window ("/preferences"): every change is stored at once. */
export function PreferencesPage() {
  const { setAccentColor } = useAccentColor();
  const [form, setForm] = useState<SettingsObject>(defaultSettings);
  // Changes build on the latest form even when two arrive before a redraw.
  const latest = useRef<SettingsObject>(form);
  const changed = useRef(false);

  useEffect(() => {
    let live = true;
    readStoredSettings().then(
      (stored) => {
        // A change made before the answer came has already stored the whole form.
        if (!live || changed.current) return;
        const opening = openingForm(stored);
        latest.current = opening.form;
        setForm(opening.form);
        if (opening.writeDefaults) storeDefaults(opening.form);
      },
      settingsNotRead,
    );
    return () => {
      live = false;
    };
  }, []);

  const change = useCallback(
    <K extends keyof Settings>(key: K, value: Settings[K]) => {
      changed.current = true;
      const next = withSetting(latest.current, key, value);
      latest.current = next;
      setForm(next);
      storeChange(next, key);
      if (key === 'accent') setAccentColor(value as string);
      if (key === 'theme') showTheme(value);
    },
    [setAccentColor],
  );

  const flagRow = (key: FlagKey, description: string) => (
    <SettingRow id={key} label={SETTING_LABELS[key]} description={description}>
      <Switch
        checked={flagValue(form, key)}
        onChange={(on) => change(key, on)}
        labelledBy={`${key}-label`}
        describedBy={`${key}-description`}
      />
    </SettingRow>
  );

  const timeRow = (key: TimeKey, enabledBy: FlagKey, description: string) => (
    <SettingRow id={key} label={SETTING_LABELS[key]} description={description}>
      <input
        type="time"
        value={timeValue(form, key)}
        disabled={!flagValue(form, enabledBy)}
        onChange={(event) => change(key, event.target.value)}
        aria-labelledby={`${key}-label`}
        aria-describedby={`${key}-description`}
        className="w-36 shrink-0 rounded-md border border-neutral-300 bg-white px-2 py-1 text-sm shadow-sm focus:border-blue-500 focus:outline-none disabled:cursor-not-allowed disabled:opacity-50 dark:border-neutral-600 dark:bg-neutral-700"
      />
    </SettingRow>
  );

  const accent = form.accent;

  return (
    <div className="flex h-screen flex-col text-neutral-900 dark:text-neutral-100">
      <main className="flex-1 overflow-y-auto">
        <section aria-labelledby="appearance-heading">
          <SectionHeader>
            <span id="appearance-heading">Appearance</span>
          </SectionHeader>
          {flagRow('showAnimations', 'Enable smooth transitions and animations')}
          {flagRow('compactMode', 'Reduce spacing and padding for a denser layout')}
          <SettingRow
            id="accent"
            label={SETTING_LABELS.accent}
            description="Choose your preferred accent color throughout the app"
            below={
              <div role="group" aria-labelledby="accent-label" className="mt-3 flex flex-wrap gap-3">
                {ACCENT_SWATCHES.map((swatch) => {
                  const selected = swatch.value === accent;
                  return (
                    <button
                      key={swatch.value}
                      type="button"
                      title={swatch.name}
                      aria-label={`Select ${swatch.name} accent color`}
                      aria-pressed={selected}
                      onClick={() => change('accent', swatch.value)}
                      className={`h-7 w-7 rounded-full ring-offset-2 transition-transform duration-150 hover:scale-110 focus:outline-none focus-visible:scale-110 dark:ring-offset-neutral-800 ${swatch.fill} ${
                        selected ? `ring-2 ${swatch.ring}` : 'hover:ring-2 hover:ring-neutral-400 focus-visible:ring-2 focus-visible:ring-neutral-400'
                      }`}
                    />
                  );
                })}
              </div>
            }
          />
          <SettingRow id="theme" label={SETTING_LABELS.theme} description="Light, dark, or as your system's appearance">
            <ThemeChoice value={form.theme} onChange={(theme) => change('theme', theme)} />
          </SettingRow>
        </section>

        <section aria-labelledby="tracking-heading">
          <SectionHeader>
            <span id="tracking-heading">Time Tracking</span>
          </SectionHeader>
          {flagRow('endOfDayReminder', 'Get notified to stop tracking active tasks')}
          {timeRow('endOfDayReminderTime', 'endOfDayReminder', 'When to show the end of day reminder')}
          {flagRow('lunchReminder', 'Get notified to stop tracking active tasks')}
          {timeRow('lunchReminderTime', 'lunchReminder', 'Reminder to turn off active tasks for lunch break')}
          {flagRow('inactivityReminder', "Remind me to track time if I've been inactive for a while")}
          <SettingRow
            id="idleMinutes"
            label={SETTING_LABELS.idleMinutes}
            description="Minutes without keyboard or mouse use, while a task is tracked, after which you are asked what to do with that time"
          >
            <IdleMinutesField stored={form.idleMinutes} onChange={(minutes) => change('idleMinutes', minutes)} />
          </SettingRow>
        </section>

        <SyncSection />
      </main>
    </div>
  );
}
