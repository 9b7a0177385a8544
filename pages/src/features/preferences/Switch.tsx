import { useAccentColor } from '../../shared/ui/AccentColorProvider';

export interface SwitchProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  labelledBy: string;
  describedBy?: string;
}

/** A rounded on/off toggle: knob right and the track in the accent colour when on. */
export function Switch({ checked, onChange, labelledBy, describedBy }: SwitchProps) {
  const { accentConfig } = useAccentColor();
  const track = checked
    ? (accentConfig?.bg ?? 'bg-neutral-600 dark:bg-neutral-300')
    : 'bg-neutral-300 dark:bg-neutral-600';
  const ring = accentConfig?.ring ?? 'ring-blue-500';
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-labelledby={labelledBy}
      aria-describedby={describedBy}
      onClick={() => onChange(!checked)}
      className={`relative inline-flex h-6 w-11 shrink-0 cursor-pointer items-center rounded-full transition-colors duration-200 focus:outline-none focus-visible:ring-2 focus-visible:ring-offset-2 dark:focus-visible:ring-offset-neutral-800 ${ring} ${track}`}
    >
      <span
        aria-hidden="true"
        className={`inline-block h-5 w-5 transform rounded-full bg-white shadow ring-0 transition-transform duration-200 ${
          checked ? 'translate-x-[1.375rem]' : 'translate-x-0.5'
        }`}
      />
    </button>
  );
}
